"""The Wine prefix a run plays in: its own HOME, server and game folder."""
import os
import shutil
import subprocess
from pathlib import Path

from .game import DISPLAY_NAME, LOG_FOLDER


class Prefix:
    """A reusable Wine prefix with its own HOME (Wine maps Documents there) and a game folder.

    Layout under root: pfx/ (WINEPREFIX), home/ (HOME), game/ (rebuilt for every run; a scenario's
    gameFolder names it otherwise)."""

    def __init__(self, root):
        self.root = Path(root).resolve()
        self.wineprefix = self.root / "pfx"
        self.home = self.root / "home"
        self.game = self.root / "game"
        self.served = False  # its Wine server runs until stop() (serve)

    def env(self):
        env = dict(os.environ)
        env.update(
            WINEPREFIX=str(self.wineprefix), HOME=str(self.home), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml="
        )
        env.pop("DISPLAY", None)
        return env

    def _wine(self, *args, timeout=300):
        subprocess.run(
            list(args),
            env=self.env(),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=timeout,
            check=False,
        )

    # Under load, Wine now and then ends a process it is starting before the program's first
    # instruction: exit code 1 within milliseconds, nothing printed, nothing written (about one
    # run in two thousand with every suite in parallel). Such a process is started again, up to
    # this many starts in all.
    START_ATTEMPTS = 3

    @staticmethod
    def never_started(exit_code, wrote):
        """Whether a Wine process ended as one Wine ended before it ran: exit code 1 and nothing
        written (wrote: whether the program printed or wrote anything at all)."""
        return exit_code == 1 and not wrote

    def run(self, args, cwd, timeout=120):
        """Runs a Windows program in this prefix (wine ARGS in cwd, stdin closed, output captured)
        as a subprocess.CompletedProcess; started again when Wine ended it before it ran."""
        for _ in range(self.START_ATTEMPTS):
            run = subprocess.run(
                ["wine", *args], cwd=cwd, env=self.env(), capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL
            )
            if not self.never_started(run.returncode, run.stdout or run.stderr):
                break
        return run

    def ensure(self):
        """Creates the prefix once (wineboot, null graphics driver); later calls do nothing. With
        BREVANTH_PREFIX_TEMPLATE set, the prefix is copied from that one, prepared once and shared."""
        ready = self.root / ".ready"
        if ready.exists():
            return self
        template = os.environ.get("BREVANTH_PREFIX_TEMPLATE")
        if template and Path(template).resolve() != self.root:
            self._copy_from(Prefix(template).ensure_locked())
        else:
            self.home.mkdir(parents=True, exist_ok=True)
            self._wine("wineboot", "--init")
            self._wine("wine", "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics", "/d", "null", "/f")
            # No debugger for unhandled exceptions: a crash ends the process at once.
            self._wine(
                "wine",
                "reg",
                "add",
                r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                "/v",
                "Debugger",
                "/d",
                "",
                "/f",
            )
            self._wine("wineserver", "-w")
        ready.write_text("")
        return self

    def ensure_locked(self):
        """ensure(), with other processes that ask for the same prefix waiting until it is ready."""
        import fcntl

        self.root.mkdir(parents=True, exist_ok=True)
        with open(self.root / ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            return self.ensure()

    # Wine's own programs and libraries: the bulk of a prefix (~630 MB), never written once the
    # prefix is made, so copies share them as hard links. Everything else is copied: Wine writes
    # its registry files in place.
    _SHARED = ("drive_c/windows/system32", "drive_c/windows/syswow64")

    def _copy_from(self, template):
        if self.root.exists():
            shutil.rmtree(self.root)
        self.home.mkdir(parents=True)

        def copy(source, target):
            relative = Path(source).relative_to(template.wineprefix).as_posix()
            if relative.startswith(self._SHARED):
                os.link(source, target)
            else:
                shutil.copy2(source, target)

        # "wineserver" names the template's server folder: each copy makes its own.
        shutil.copytree(
            template.wineprefix,
            self.wineprefix,
            symlinks=True,
            copy_function=copy,
            ignore=lambda folder, names: ["wineserver"] if Path(folder) == template.wineprefix else [],
        )
        # The user folders (Documents above all) are links into the template's HOME: into ours.
        for folder, dirs, files in os.walk(self.wineprefix):
            for name in dirs + files:
                path = Path(folder) / name
                if path.is_symlink() and os.readlink(path).startswith(str(template.root)):
                    target = str(self.root) + os.readlink(path)[len(str(template.root)) :]
                    path.unlink()
                    path.symlink_to(target)

    # How long a served prefix's Wine server outlives its last process: longer than any pause
    # between two runs of a suite, short enough that the server of a suite that was killed ends.
    SERVER_PERSISTENCE = 60

    def serve(self):
        """Starts this prefix's Wine server anew to run until stop() (or SERVER_PERSISTENCE seconds
        after its last process). Runs one after the other then never meet a server that is ending:
        by default it ends 3 s after its last process, and a process that starts at that moment
        ends with exit code 1 before its first line ("wine client error:0: recvmsg: Connection
        reset by peer")."""
        self.stop()
        self._wine("wineserver", f"-p{self.SERVER_PERSISTENCE}")
        self.served = True

    def stop(self):
        """Ends every process of this prefix, its Wine server last, and waits until they are gone
        (after a hung run, and when a test process ends)."""
        self._wine("wineserver", "-k", timeout=30)
        self._wine("wineserver", "-w", timeout=30)
        self.served = False

    def log_path(self, display_name=DISPLAY_NAME):
        """The plugin's log file, through the prefix's Documents folder."""
        users = self.wineprefix / "drive_c" / "users"
        for user in sorted(users.glob("*")) if users.exists() else []:
            if user.name != "Public" and (user / "Documents").exists():
                return user / "Documents" / LOG_FOLDER / f"{display_name}.log"
        return self.home / LOG_FOLDER / f"{display_name}.log"
