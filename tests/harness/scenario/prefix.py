"""The Wine prefix a run plays in: its own HOME, server and game folder."""
import os
import shutil
import stat
import subprocess
import time
from pathlib import Path

from .error import ScenarioError
from .game import DISPLAY_NAME, LOG_FOLDER

# The files that mark what the harness made, and so may remove: a prefix's root and each game
# folder (two marks: a prefix is never taken for a game folder). Any other folder stays as it is.
PREFIX_MARK, GAME_MARK = ".harness-prefix", ".harness-game"
MARK_TEXT = "Made by the scenario harness (tests/harness/scenario), which removes and rebuilds it.\n"
# What .ready holds once a prefix is prepared. A prefix an older harness prepared (an empty
# .ready: its game folders carry no mark) is prepared anew.
READY = "prepared, game folders marked\n"
# The names of the prefix's own folders and files beside its game folders.
PREFIX_NAMES = ("pfx", "home", "failed", ".ready", ".lock", PREFIX_MARK)


def _marked(folder, mark):
    """Whether folder is a folder (not a link) that holds the mark (a file, not a link)."""
    try:
        return stat.S_ISDIR(os.lstat(folder).st_mode) and stat.S_ISREG(os.lstat(folder / mark).st_mode)
    except OSError:
        return False


def _remove(path):
    """Removes a file, a link (never what it leads to) or a folder tree (links in it are removed,
    never followed)."""
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    else:
        path.unlink()


class Prefix:
    """A reusable Wine prefix with its own HOME (Wine maps Documents there) and a game folder.

    Layout under root: pfx/ (WINEPREFIX), home/ (HOME), game/ (rebuilt for every run; a scenario's
    gameFolder names it otherwise), failed/ (the runs failed tests kept), .ready once prepared, and
    PREFIX_MARK from the start."""

    def __init__(self, root):
        self.root = Path(root).resolve()
        self.wineprefix = self.root / "pfx"
        self.home = self.root / "home"
        self.game = self.root / "game"
        self.failed = self.root / "failed"
        self.served = False  # its Wine server runs until stop() (serve)

    def env(self):
        # WINEDEBUG=-all: no Wine debug output, and no "it looks like wine32 is missing" hint,
        # which Debian's wine launcher prints on every start unless all channels are off.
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
    # How long such an end takes at most, with room for a loaded machine: a program that ran for
    # longer did start, even if it printed nothing.
    NEVER_STARTED_SECONDS = 2.0

    @classmethod
    def never_started(cls, exit_code, wrote, seconds):
        """Whether a Wine process ended as one Wine ended before it ran: exit code 1, nothing
        written (wrote: whether the program printed or wrote anything at all) and soon."""
        return exit_code == 1 and not wrote and seconds < cls.NEVER_STARTED_SECONDS

    def run(self, args, cwd, timeout=120):
        """Runs a Windows program in this prefix (wine ARGS in cwd, stdin closed, output captured)
        as a subprocess.CompletedProcess; started again when Wine ended it before it ran."""
        for _ in range(self.START_ATTEMPTS):
            started = time.monotonic()
            run = subprocess.run(
                ["wine", *args], cwd=cwd, env=self.env(), capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL
            )
            if not self.never_started(run.returncode, run.stdout or run.stderr, time.monotonic() - started):
                break
        return run

    def ensure(self):
        """Creates the prefix once (wineboot, null graphics driver); later calls do nothing. With
        BREVANTH_PREFIX_TEMPLATE set, the prefix is copied from that one, prepared once and shared.
        Its folder is new, empty or one the harness made (see _claim); ScenarioError for another."""
        ready = self.root / ".ready"
        if ready.is_file() and ready.read_text() == READY:
            return self
        self._claim()
        template = os.environ.get("BREVANTH_PREFIX_TEMPLATE")
        if template and Path(template).resolve() != self.root:
            self._copy_from(Prefix(template).ensure_locked())
        else:
            self.home.mkdir()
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
        ready.write_text(READY)
        return self

    def _claim(self):
        """Makes the root an empty prefix of the harness, marked: a new folder, an empty one, or
        one the harness made (a preparation that did not finish, or an older harness's prefix),
        emptied but for the template's lock. Refuses any other folder."""
        if self.root.exists():
            if not self.root.is_dir():
                raise ScenarioError(f"{self.root} is no folder for a prefix")
            left = [path for path in self.root.iterdir() if path.name != ".lock"]
            if left and not (_marked(self.root, PREFIX_MARK) or (self.root / ".ready").is_file()):
                raise ScenarioError(f"{self.root} is not empty and no prefix the harness made: it is left as it is")
            for path in left:
                _remove(path)
        self.root.mkdir(parents=True, exist_ok=True)
        (self.root / PREFIX_MARK).write_text(MARK_TEXT)

    def ensure_locked(self):
        """ensure(), with other processes that ask for the same prefix waiting until it is ready."""
        import fcntl

        self.root.mkdir(parents=True, exist_ok=True)
        with open(self.root / ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            return self.ensure()

    # Wine's own programs, libraries and data under drive_c: the bulk of a prefix (~690 of its
    # ~700 MB), never written once the prefix is made, so copies share them as hard links. What Wine
    # writes in place is copied: the registry files beside drive_c, the users' folders, the
    # profile files (win.ini, system.ini).
    @staticmethod
    def _shared(relative):
        return (
            relative.startswith("drive_c/")
            and not relative.startswith("drive_c/users/")
            and not relative.endswith(".ini")
        )

    def _copy_from(self, template):
        self.home.mkdir()

        def copy(source, target):
            relative = Path(source).relative_to(template.wineprefix).as_posix()
            if self._shared(relative):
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

    def _documents(self, drive):
        """The user's Documents folder reached through drive (pfx/drive_c, or pfx/dosdevices/c: as
        Wine reaches it), or None before the prefix is made."""
        users = self.wineprefix / "drive_c" / "users"
        for user in sorted(users.glob("*")) if users.is_dir() else []:
            if user.name != "Public" and os.path.lexists(user / "Documents"):
                return drive / user.relative_to(self.wineprefix / "drive_c") / "Documents"
        return None

    def log_path(self, display_name=DISPLAY_NAME):
        """The plugin's log file, through the prefix's Documents folder."""
        documents = self._documents(self.wineprefix / "drive_c")
        return (documents or self.home) / LOG_FOLDER / f"{display_name}.log"

    def new_game_folder(self, name):
        """The game folder of that name, made anew and marked: an earlier one is removed only when
        the harness made it (it holds the mark); any other file or folder of that name is refused."""
        game = self.root / name
        if os.path.lexists(game):
            if not _marked(game, GAME_MARK):
                raise ScenarioError(
                    f"gameFolder: {name!r} is a folder the harness did not make ({game}): it is left as it is"
                )
            shutil.rmtree(game)
        game.mkdir()
        (game / GAME_MARK).write_text(MARK_TEXT)
        return game

    def link_out(self, path):
        """The first place on the way from the root to path (below the root) that leads out of the
        prefix through a link, and where it leads, or None."""
        at = self.root
        for name in path.relative_to(self.root).parts:
            at = at / name
            real = Path(os.path.realpath(at))
            if real != self.root and self.root not in real.parents:
                return at, real
        return None

    def refuse_links_out(self, *paths):
        """Raises ScenarioError when a folder the harness, Wine or the plugin writes leads out of
        the prefix through a link: Wine's prefix and HOME, the failed runs kept, the plugin's log
        folder as the harness and as Wine reach it (through drive C:), and the paths given (the
        game folder). Wine's own links, Documents to HOME, stay inside."""
        written = [self.wineprefix, self.home, self.failed, self.log_path(), *paths]
        documents = self._documents(self.wineprefix / "dosdevices" / "c:")
        if documents:
            written.append(documents / LOG_FOLDER / f"{DISPLAY_NAME}.log")
        for path in written:
            out = self.link_out(path)
            if out:
                raise ScenarioError(
                    f"{out[0].relative_to(self.root)} in the prefix {self.root} is a link to {out[1]}, outside it:"
                    " the harness writes only inside its prefix"
                )
