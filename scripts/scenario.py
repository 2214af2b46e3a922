"""Runs scenario files through the simulated host under Wine and reports what the game observed.

One run lays out a scratch game folder (the host as Starfield.exe, the plugin DLL, its INI, the
Steam marker DLL, every probe DLL), runs the host in a Wine prefix of its own and collects the
host's observation lines, the message boxes, the exit code and the plugin's log. See
docs/scenarios.md for the scenario format and the shape of the result.

    import scenario
    H = scenario.harness()            # one reused prefix per test file (BREVANTH_SCRATCH)
    result = H.run({"events": [{"event": "message", "type": 2}]})
"""
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
DISPLAY_NAME = "Brevanth - SFSE Plugin by Oskelind"
PLUGIN_FILE = "Brevanth.dll"
PLUGIN_FOLDER = Path("Data") / "SFSE" / "Plugins"
LOG_FOLDER = Path("My Games") / "Starfield" / "SFSE" / "Logs"
DEFAULT_TIMEOUT = 60.0
DEFAULT_GAME_VERSION = "1.14.70.0"
# The simulated game's player (docs/scenarios.md): its reference, and its NPC base unless a
# scenario gives another.
PLAYER = 0x14
PLAYER_BASE = 0x7

_LOG_LINE = re.compile(
    r"^\[(?P<time>[^\]]*)\] \[(?P<logger>[^\]]*)\] \[(?P<level>[^\]]*)\] "
    r"\[(?P<file>[^\]:]*):(?P<line>\d+)\] (?P<message>.*)$",
    re.S,
)
_PLUGIN_MESSAGE = re.compile(r"^\[(?P<function>\w+)\] (?P<text>.*)$", re.S)


class ScenarioError(Exception):
    """A scenario that cannot be played as written: an unknown field, missing artefacts."""


# Every field a scenario may hold (docs/scenarios.md), so that a misspelt one is refused instead
# of silently meaning its default. A dict lists an object's fields (None: any value); a list
# holds the spec of its elements; "*" stands for any field name. Values of other types than the
# spec expects are left to the simulated host, which refuses them itself.
_VALUE = {"type": None, "value": None, "managed": None, "innerNull": None, "tag": None, "payload": None}
_MENU = {"name": None, "movie": None, "root": None, "takeAll": _VALUE, "variables": {"*": _VALUE}}
_ACTOR = {
    "formId": None,
    "name": None,
    "base": None,
    "baseFormId": None,
    "baseEditorId": None,
    "race": None,
    "editorId": None,
    "formType": None,
    "position": None,
    "keywords": None,
    "human": None,
    "crew": None,
    "teammate": None,
    "inDialogue": None,
    "armour": None,
    "handle": None,
    "inHighProcess": None,
    "extraData": None,
    "referenceName": {"text": None, "forwards": None},
}
_EVENTS = {
    "message": {"type": None, "sender": None},
    "gameLoad": {"save": None},
    "ini": {"text": None, "hex": None, "delete": None, "directory": None, "replace": None},
    "loadsDuringSetUps": {"rounds": None, "texts": None, "maxLoads": None},
    "modelSetup": {
        "count": None,
        "twin": None,
        "playerBase": None,
        "menuActor": None,
        "playerActor": None,
        "value": None,
    },
    "setBase": {"actor": None, "base": None},
    "setMenus": {"menus": [_MENU]},
    "probe": {"dll": None, "function": None, "argument": None},
    "wait": {"ms": None},
}
_SCENARIO = {
    "gameFolder": None,
    "gameVersion": None,
    "platform": None,
    "addressLibrary": {
        "mode": None,
        "version": None,
        "bytes": None,
        "hex": None,
        "base64": None,
        "omit": None,
        "patch": [{"at": None, "hex": None}],
        "fileName": None,
    },
    "ini": None,
    "plugin": {
        "file": None,
        "present": None,
        "dll": None,
        "machine": None,
        "renameExport": None,
        "cut": None,
        "probe": {"*": None},
        "record": {
            "recordVersion": None,
            "pluginVersion": None,
            "name": None,
            "author": None,
            "addressIndependence": None,
            "structureIndependence": None,
            "compatibleRuntimes": None,
            "seVersionRequired": None,
            "reservedNonBreaking": None,
            "reservedBreaking": None,
        },
    },
    "otherPlugins": [{"file": None, "dll": None, "probe": {"*": None}, "record": {"*": None}}],
    "extender": {
        "version": None,
        "loadGameMessages": None,
        "nullLoadInterface": None,
        "versions": {"messaging": None, "trampoline": None, "menu": None, "task": None},
        "refuseListener": None,
        "noMessaging": None,
        "noTrampoline": None,
        "nullBlock": None,
        "branchPoolSize": None,
        "lockedSites": None,
        "holdLog": None,
        "failMemory": {"reservations": None, "queries": None},
    },
    "forms": [
        {
            "formId": None,
            "type": None,
            "editorId": None,
            "name": None,
            "nativeName": None,
            "formType": None,
            "race": None,
        }
    ],
    "missingForms": None,
    "player": _ACTOR,
    "actors": [_ACTOR],
    "menuActor": _ACTOR,
    "ui": {"menus": [_MENU], "openMenus": None},
    "processRegistry": {"rawHandles": None},
    "loadedData": {"keywords": None},
    "menuModel": {"value": None, "animationAnswer": None, "keyword": None, "sites": {"*": None}},
    "events": "events",
}


def _check_fields(value, spec, path):
    if spec == "events":
        spec = [lambda event: dict(_EVENTS.get(event.get("event"), {}), event=None)]
    if isinstance(spec, list) and isinstance(value, list):
        for index, item in enumerate(value):
            _check_fields(item, spec[0], f"{path}[{index}]")
    elif callable(spec) and isinstance(value, dict):
        _check_fields(value, spec(value), path)
    elif isinstance(spec, dict) and isinstance(value, dict):
        for key, item in value.items():
            if key not in spec and "*" not in spec:
                raise ScenarioError(f"unknown field {path}.{key}" if path else f"unknown field {key}")
            _check_fields(item, spec.get(key, spec.get("*")), f"{path}.{key}" if path else key)


def check_fields(scenario):
    """Raises ScenarioError naming the path of the first field no scenario may hold."""
    if not isinstance(scenario, dict):
        raise ScenarioError("a scenario is a JSON object")
    _check_fields(scenario, _SCENARIO, "")


ARTEFACTS = ("SimHost.exe", "steam_api64.dll", PLUGIN_FILE)


def check_artefacts(win):
    """Raises ScenarioError when the Windows artefacts a run needs are not built."""
    missing = [name for name in ARTEFACTS if not (Path(win) / name).is_file()]
    if missing:
        raise ScenarioError(f"{', '.join(missing)} missing in {win} (run 'make build')")


def default_win_dir():
    """The folder of Windows artefacts: BREVANTH_WIN, else build/win."""
    return Path(os.environ.get("BREVANTH_WIN") or REPO / "build" / "win")


def default_ini():
    """The settings file the plugin ships with."""
    return (REPO / "plugin" / "res" / "Brevanth.ini").read_text()


def load_example(name):
    """A shared scenario: tests/wine/scenarios/<name>.json, or sim/scenarios/<name>.json."""
    for folder in (REPO / "tests" / "wine" / "scenarios", REPO / "sim" / "scenarios"):
        path = folder / f"{name}.json"
        if path.exists():
            return json.loads(path.read_text())
    raise FileNotFoundError(f"no scenario named {name}")


def packed_version(text):
    """'1.14.70.0' -> major << 24 | minor << 16 | build << 4 | sub."""
    major, minor, build, sub = (int(p) for p in (text.split(".") + ["0"] * 4)[:4])
    return major << 24 | minor << 16 | build << 4 | sub


class Prefix:
    """A reusable Wine prefix with its own HOME (Wine maps Documents there) and a game folder.

    Layout under root: pfx/ (WINEPREFIX), home/ (HOME), game/ (rebuilt for every run; a scenario's
    gameFolder names it otherwise)."""

    def __init__(self, root):
        self.root = Path(root).resolve()
        self.wineprefix = self.root / "pfx"
        self.home = self.root / "home"
        self.game = self.root / "game"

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

    def stop(self):
        """Ends every process of this prefix (used after a hung run)."""
        self._wine("wineserver", "-k", timeout=30)

    def log_path(self, display_name=DISPLAY_NAME):
        """The plugin's log file, through the prefix's Documents folder."""
        users = self.wineprefix / "drive_c" / "users"
        for user in sorted(users.glob("*")) if users.exists() else []:
            if user.name != "Public" and (user / "Documents").exists():
                return user / "Documents" / LOG_FOLDER / f"{display_name}.log"
        return self.home / LOG_FOLDER / f"{display_name}.log"


# The version record's fields: offset and kind ("u32", "version": a packed "A.B.C.D" text or a
# number, "text": up to 256 bytes, zero-filled, "runtimes": up to 16 versions, zero-filled).
RECORD_FIELDS = {
    "recordVersion": (0, "u32"),
    "pluginVersion": (4, "version"),
    "name": (8, "text"),
    "author": (264, "text"),
    "addressIndependence": (520, "u32"),
    "structureIndependence": (524, "u32"),
    "compatibleRuntimes": (528, "runtimes"),
    "seVersionRequired": (592, "version"),
    "reservedNonBreaking": (596, "u32"),
    "reservedBreaking": (600, "u32"),
}
TEXT_FIELD_SIZE = 256
RUNTIME_SLOTS = 16
PE_MACHINE_OFFSET = 4  # from the "PE\0\0" signature


def _packed(value):
    return packed_version(value) if isinstance(value, str) else value


def _patch_image(dll, record, machine, rename_export, cut):
    """Rewrites fields of the DLL copy's exported version record (by name, see RECORD_FIELDS), its
    machine field and the name of an export ([old, new], of the same length), and cuts the copy to
    its first `cut` bytes."""
    import pefile  # Debian's python3-pefile

    pe = pefile.PE(str(dll))
    symbols = {s.name.decode(): s for s in pe.DIRECTORY_ENTRY_EXPORT.symbols if s.name}
    at = pe.get_offset_from_rva(symbols["SFSEPlugin_Version"].address)
    signature = pe.DOS_HEADER.e_lfanew
    name_at = symbols[rename_export[0]].name_offset if rename_export else None
    pe.close()
    data = bytearray(dll.read_bytes())
    for name, value in (record or {}).items():
        if name not in RECORD_FIELDS:
            raise ValueError(f"plugin.record has no field {name!r}; the fields are {sorted(RECORD_FIELDS)}")
        offset, kind = RECORD_FIELDS[name]
        if kind == "u32":
            struct.pack_into("<I", data, at + offset, value)
        elif kind == "version":
            struct.pack_into("<I", data, at + offset, _packed(value))
        elif kind == "text":
            raw = value.encode() if isinstance(value, str) else bytes.fromhex(value["hex"])
            data[at + offset : at + offset + TEXT_FIELD_SIZE] = raw[:TEXT_FIELD_SIZE].ljust(TEXT_FIELD_SIZE, b"\0")
        else:
            runtimes = [_packed(v) for v in value][:RUNTIME_SLOTS]
            struct.pack_into(
                f"<{RUNTIME_SLOTS}I", data, at + offset, *(runtimes + [0] * (RUNTIME_SLOTS - len(runtimes)))
            )
    if machine is not None:
        struct.pack_into("<H", data, signature + PE_MACHINE_OFFSET, machine)
    if rename_export:
        old, new = (name.encode() for name in rename_export)
        if len(old) != len(new):
            raise ValueError(f"plugin.renameExport: {rename_export} must be names of one length")
        data[name_at : name_at + len(new)] = new
    if cut is not None:
        data = data[:cut]
    dll.write_bytes(bytes(data))


def host_image(win, game_version):
    """The host's image built for the game version: SimHost.exe for 1.14.70.0, else
    SimHost-<version>.exe."""
    path = win / ("SimHost.exe" if game_version == DEFAULT_GAME_VERSION else f"SimHost-{game_version}.exe")
    if not path.exists():
        raise FileNotFoundError(f"no host image for game version {game_version}: {path}")
    return path


def _place(source, target):
    """Puts a built artefact the run never changes into the game folder: a hard link (no copy of
    its tens of megabytes per test), or a copy where links cannot be made."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def _lay_out(scenario, prefix, win, keep_log):
    game = prefix.root / scenario.get("gameFolder", prefix.game.name)
    if game.exists():
        shutil.rmtree(game)
    plugins = game / PLUGIN_FOLDER
    plugins.mkdir(parents=True)
    _place(host_image(win, scenario.get("gameVersion", DEFAULT_GAME_VERSION)), game / "Starfield.exe")
    if scenario.get("platform", "steam") == "steam":
        _place(win / "steam_api64.dll", game / "steam_api64.dll")
    for probe in win.glob("*Probe.dll"):
        _place(probe, game / probe.name)

    plugin = scenario.get("plugin") or {}
    if plugin.get("present", True):
        dll = plugins / plugin.get("file", PLUGIN_FILE)
        shutil.copyfile(win / plugin.get("dll", PLUGIN_FILE), dll)
        if any(key in plugin for key in ("record", "machine", "renameExport", "cut")):
            _patch_image(
                dll, plugin.get("record"), plugin.get("machine"), plugin.get("renameExport"), plugin.get("cut")
            )

    # More plugins beside it, each copied from an artefact under its own name (the extender loads
    # every DLL of the folder).
    for other in scenario.get("otherPlugins", []):
        shutil.copyfile(win / other["dll"], plugins / other["file"])
        if "record" in other:
            _patch_image(plugins / other["file"], other["record"], None, None, None)

    ini = scenario.get("ini", default_ini())
    if ini is not None:
        (plugins / "Brevanth.ini").write_text(ini)

    (game / "scenario.json").write_text(json.dumps(scenario))
    if not keep_log:
        prefix.log_path().unlink(missing_ok=True)
    return game


def _read_lines(path):
    if not path.exists():
        return []
    lines = []
    # Lines end at "\n" only: str.splitlines() would also break inside a JSON string at U+0085,
    # U+2028 or U+2029, which the host writes as they are.
    for raw in path.read_text(encoding="utf-8", errors="replace").split("\n"):
        try:
            lines.append(json.loads(raw))
        except ValueError:
            pass  # a line cut off by an abrupt end
    return lines


def parse_log_line(raw):
    """One log line -> {time, logger, level, file, line, message, function, text}; function and
    text split a plugin line "[Function] text" (function is None for other lines)."""
    match = _LOG_LINE.match(raw)
    if not match:
        return {
            "time": None,
            "logger": None,
            "level": None,
            "file": None,
            "line": None,
            "message": raw,
            "function": None,
            "text": raw,
        }
    entry = match.groupdict()
    entry["line"] = int(entry["line"])
    plugin = _PLUGIN_MESSAGE.match(entry["message"])
    entry["function"] = plugin["function"] if plugin else None
    entry["text"] = plugin["text"] if plugin else entry["message"]
    return entry


def _read_log(path):
    try:
        present = path.exists()
    except OSError:  # a name longer than the host's file system takes: the plugin could not write it either
        present = False
    if not present:
        return {"exists": False, "raw": [], "lines": []}
    text = path.read_bytes().decode("utf-8", errors="replace")
    raw = text.split("\r\n")
    if raw and raw[-1] == "":
        raw.pop()
    return {"exists": True, "raw": raw, "lines": [parse_log_line(r) for r in raw]}


def _maybe_json(text):
    if isinstance(text, str):
        try:
            return json.loads(text)
        except ValueError:
            pass
    return text


def _assemble(scenario, observations):
    by_kind = {}
    for line in observations:
        by_kind.setdefault(line["kind"], []).append(line)

    def first(kind):
        return (by_kind.get(kind) or [None])[0]

    begun = {b["index"]: b for b in by_kind.get("begin", []) if "index" in b}
    done = {e["index"]: e for e in by_kind.get("event", [])}
    end = first("end")
    last_box = (by_kind.get("box") or [None])[-1]
    # What the game was asked during a step that never finished: from the exit report, or from
    # the last message box when the process was terminated.
    pending = (end or {}).get("pending") or (last_box or {}).get("pending") or {}

    # Every plugin of the folder in scan order; "plugin" and "load" are the scenario's own plugin's
    # (plugin.file), and "load" carries messages 0 and 1, which go out once after every load.
    named = "\\" + (scenario.get("plugin") or {}).get("file", PLUGIN_FILE).lower()
    plugins = by_kind.get("plugin", [])
    loads = by_kind.get("load", [])
    plugin = next((p for p in plugins if p["file"].lower().endswith(named)), None)
    load = next((dict(line) for line in loads if line["file"].lower().endswith(named)), None)
    loading = [b for b in by_kind.get("begin", []) if b.get("step") == "load"]
    if load is None and loading and loading[-1]["file"].lower().endswith(named) and len(loading) > len(loads):
        load = dict(pending, completed=False)
    post_load = first("postLoad")
    if load is not None and post_load is not None:
        load["messages"] = post_load["messages"]
    events = []
    for index, event in enumerate(scenario.get("events", [{"event": "message", "type": 2}])):
        if index in done:
            entry = dict(done[index], completed=True, started=True)
            if entry.get("event") == "probe":
                entry["text"] = entry.get("result")
                entry["result"] = _maybe_json(entry.get("result"))
        else:
            entry = {"event": event.get("event"), "index": index, "completed": False, "started": index in begun}
            if index in begun and index == max(begun):
                entry.update(pending)
        entry.pop("kind", None)
        events.append(entry)

    boxes = [{"caption": b["caption"], "text": b["text"]} for b in by_kind.get("box", [])]
    outstanding = end["outstanding"] if end else last_box["outstanding"] if last_box else None
    errors = [e["text"] for e in by_kind.get("error", [])]
    return {
        "start": first("start"),
        "plugin": plugin,
        "load": load,
        "plugins": plugins,
        "loads": loads,
        "postLoad": post_load,
        "events": events,
        "messageBox": boxes[0] if boxes else None,
        "messageBoxes": boxes,
        "outstanding": outstanding,
        "faults": [f["text"] for f in by_kind.get("fault", [])],
        "crash": first("crash"),
        "finished": end is not None,
        "error": errors[0] if errors else None,
    }


def run_scenario(scenario, prefix=None, *, win=None, timeout=DEFAULT_TIMEOUT, keep_log=False):
    """Plays one scenario (a dict) and returns what was observed (see docs/scenarios.md).

    prefix: a Prefix or a folder for one (created when needed); None: a temporary prefix that is
    removed afterwards. keep_log: leave the previous run's log file in place (the plugin truncates
    it itself); by default it is deleted first, so a run that writes no log reports none.
    Raises ScenarioError for a field no scenario holds and for missing artefacts."""
    check_fields(scenario)
    win = Path(win) if win else default_win_dir()
    check_artefacts(win)
    if prefix is None:
        with tempfile.TemporaryDirectory(prefix="brevanth-") as root:
            temporary = Prefix(root)
            try:
                return run_scenario(scenario, temporary, win=win, timeout=timeout, keep_log=keep_log)
            finally:
                temporary.stop()
    if not isinstance(prefix, Prefix):
        prefix = Prefix(prefix)
    prefix.ensure()
    game = _lay_out(scenario, prefix, win, keep_log)

    started = time.monotonic()
    with open(game / "stdout.txt", "wb") as out, open(game / "stderr.txt", "wb") as err:
        process = subprocess.Popen(
            ["wine", "Starfield.exe", "scenario.json", "observations.jsonl"],
            cwd=game,
            env=prefix.env(),
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=err,
            start_new_session=True,
        )
        try:
            exit_code, timed_out = process.wait(timeout=timeout), False
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            prefix.stop()
            exit_code, timed_out = None, True
    elapsed = time.monotonic() - started

    result = _assemble(scenario, _read_lines(game / "observations.jsonl"))
    record = (result["plugin"] or {}).get("record") or {}
    result.update(
        exitCode=exit_code,
        timedOut=timed_out,
        seconds=round(elapsed, 3),
        log=_read_log(prefix.log_path(record.get("name") or DISPLAY_NAME)),
        stdout=(game / "stdout.txt").read_text(errors="replace").replace("\r", ""),
        stderr=(game / "stderr.txt").read_text(errors="replace").replace("\r", ""),
        gameDir=str(game),
    )
    return result


class Harness:
    """Runs scenarios one after the other in one reused prefix (one per test file)."""

    def __init__(self, scratch=None, win=None):
        scratch = scratch or os.environ.get("BREVANTH_SCRATCH") or REPO / "build" / "scratch" / "manual"
        self.prefix = Prefix(scratch)
        self.win = Path(win) if win else default_win_dir()

    def run(self, scenario, **options):
        return run_scenario(scenario, self.prefix, win=self.win, **options)


_harness = None


def harness():
    """The harness of this process: BREVANTH_SCRATCH's prefix and BREVANTH_WIN's artefacts."""
    global _harness
    if _harness is None:
        _harness = Harness()
    return _harness


def log_texts(result, function=None, level=None):
    """The texts of the log's lines, optionally only those of one plugin function or level."""
    return [
        line["text"]
        for line in result["log"]["lines"]
        if (function is None or line["function"] == function) and (level is None or line["level"] == level)
    ]
