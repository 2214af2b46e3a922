"""Runs scenario files through the simulated host under Wine and reports what the game observed.

One run lays out a scratch game folder (the host as Starfield.exe, the plugin DLL, its INI, the
Steam marker DLL, every probe DLL), runs the host in a Wine prefix of its own and collects the
host's observation lines, the message boxes, the exit code and the plugin's log. See
docs/scenarios.md for the scenario format and the shape of the result.

    import scenario
    H = scenario.harness()            # one reused prefix per test file (BREVANTH_SCRATCH)
    result = H.run({"events": [{"event": "message", "type": 2}]})
"""
import atexit
import contextlib
import json
import math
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
    """A scenario that cannot be played as written: an unknown field, a value of the wrong kind, a
    name outside the game folder, missing artefacts."""


# The checks of one kind of value each: value and its path in, ScenarioError naming the path out.
# The schema below names one of them for every value the harness itself uses; the host checks the
# values it alone reads (with exit code 2 and its own error line).
MAX_DEPTH = 100
# Names the prefix's own folders and files take beside the game folder (see Prefix).
PREFIX_NAMES = ("pfx", "home", "failed", ".ready", ".lock")
VERSION_BITS = (8, 8, 12, 4)  # a packed version's major, minor, build and sub
U32_MAX = 2**32 - 1


def _refuse(path, why):
    raise ScenarioError(f"{path}: {why}")


def _shown(value, limit=80):
    text = repr(value)
    return text if len(text) <= limit else f"{text[:limit]}… ({len(text)} characters)"


def _kind_of(value):
    for kind, name in (
        (bool, "true or false"),
        (str, "a text"),
        (int, "a number"),
        (float, "a decimal number"),
        ((list, tuple), "a list"),
        (dict, "an object"),
    ):
        if isinstance(value, kind):
            return name
    return "null" if value is None else type(value).__name__


def _expect(value, kind, path, what):
    if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
        _refuse(path, f"{what}, not {_kind_of(value)}")


def _name(value, path):
    """A file or folder name inside the game folder: relative, every part (between "/" or "\\") a
    plain name, no NUL and no drive."""
    _expect(value, str, path, "a file name is a text")
    if "\0" in value:
        _refuse(path, "a file name holds no NUL")
    if value[:1] in ("/", "\\") or ":" in value:
        _refuse(path, f"{_shown(value)} is not a name inside the game folder")
    if any(not part.strip(" .") for part in re.split(r"[\\/]", value)):
        _refuse(path, f"{_shown(value)}: every part of a name is a plain name (not empty, '.' or '..')")


def _folder(value, path):
    """The game folder's own name: one plain part, none of the prefix's own names."""
    _name(value, path)
    if re.search(r"[\\/]", value) or value in PREFIX_NAMES:
        _refuse(
            path,
            f"{_shown(value)}: the game folder is one plain name beside the prefix's own {', '.join(PREFIX_NAMES)}",
        )


def _integer(low, high):
    def check(value, path):
        _expect(value, int, path, "a whole number")
        if not low <= value <= high:
            _refuse(path, f"{value} is out of range ({low} to {high})")

    return check


_u32 = _integer(0, U32_MAX)


def _bool(value, path):
    _expect(value, bool, path, "true or false")


def _version_text(value, path):
    _expect(value, str, path, 'a version is a text "A.B.C.D"')
    parts = value.split(".")
    if not 1 <= len(parts) <= 4 or not all(p.isascii() and p.isdigit() for p in parts):
        _refuse(path, f'{_shown(value)} is no version "A.B.C.D"')
    for part, bits in zip(parts, VERSION_BITS):
        if int(part) >= 1 << bits:
            _refuse(path, f"{_shown(value)}: {part} does not fit in {bits} bits")


def _version(value, path):
    """A packed version: a text "A.B.C.D" or the number."""
    (_version_text if isinstance(value, str) else _u32)(value, path)


def _runtimes(value, path):
    _expect(value, (list, tuple), path, "a list of versions")
    if len(value) > RUNTIME_SLOTS:
        _refuse(path, f"{len(value)} versions, more than the record's {RUNTIME_SLOTS}")
    for index, item in enumerate(value):
        _version(item, f"{path}[{index}]")


def _hex(value, path):
    _expect(value, str, path, "bytes are a text of hexadecimal digits")
    try:
        bytes.fromhex(value)
    except ValueError:
        _refuse(path, f"{_shown(value, 40)} is no hexadecimal bytes")


def _record_text(value, path):
    """A text field of the record: a text, or {"hex": bytes}."""
    if not isinstance(value, (str, dict)) or (isinstance(value, dict) and "hex" not in value):
        _refuse(path, 'a text, or {"hex": "…"}')
    if isinstance(value, dict):
        _object(value, {"hex": _hex}, path)


def _rename(value, path):
    _expect(value, (list, tuple), path, "[old, new], two export names")
    if (
        len(value) != 2
        or not all(isinstance(n, str) for n in value)
        or len(value[0].encode()) != len(value[1].encode())
    ):
        _refuse(path, f"{_shown(value)}: [old, new] are two export names of one length")


def _text_or_null(value, path):
    if value is not None:
        _expect(value, str, path, "a text or null")


def _object(value, fields, path):
    """An object (or null: every field its default) of the given fields; "*" stands for any name."""
    if value is None:
        return
    _expect(value, dict, path, "an object")
    for key, item in value.items():
        if key not in fields and "*" not in fields:
            raise ScenarioError(f"unknown field {path}.{key}" if path else f"unknown field {key}")
        _check(item, fields.get(key, fields.get("*")), f"{path}.{key}" if path else key)


def _object_or_bare(fields):
    """An object of these fields, or a bare value that stands for one (the host reads it)."""

    def check(value, path):
        if isinstance(value, dict):
            _object(value, fields, path)

    return check


def _event(value, path):
    _expect(value, dict, path, "an event is an object")
    kind = value.get("event")
    if kind not in _EVENTS:
        _refuse(f"{path}.event", f"{_shown(kind)} is no event; the events are {', '.join(_EVENTS)}")
    _object(value, dict(_EVENTS[kind], event=None), path)


def _check(value, spec, path):
    """Checks value against spec: None (any value), a kind, the fields of an object, or [spec] (a
    list of such values)."""
    if isinstance(spec, dict):
        _object(value, spec, path)
    elif isinstance(spec, list):
        _expect(value, (list, tuple), path, "a list")
        for index, item in enumerate(value):
            _check(item, spec[0], f"{path}[{index}]")
    elif spec is not None:
        spec(value, path)


def _json_values(scenario):
    """Every value is plain JSON the host can read: finite numbers, texts UTF-8 can write (no lone
    surrogate), nested at most MAX_DEPTH deep."""
    pending = [(scenario, "scenario", 0)]
    while pending:
        value, path, depth = pending.pop()
        if depth > MAX_DEPTH:
            _refuse(path[:60] + "…", f"nested deeper than {MAX_DEPTH} levels")
        if isinstance(value, float) and not math.isfinite(value):
            _refuse(path, f"{value} is no number JSON can hold")
        texts = [value] if isinstance(value, str) else list(value) if isinstance(value, dict) else []
        for text in texts:
            if not isinstance(text, str):
                _refuse(path, f"the field name {_shown(text)} is no text")
            try:
                text.encode()
            except UnicodeEncodeError as e:
                _refuse(path, f"holds a lone surrogate (U+{ord(text[e.start]):04X}), which UTF-8 cannot write")
        if isinstance(value, dict):
            pending += [(item, f"{path}.{key}" if depth else key, depth + 1) for key, item in value.items()]
        elif isinstance(value, (list, tuple)):
            pending += [(item, f"{path}[{index}]", depth + 1) for index, item in enumerate(value)]
        elif not isinstance(value, (str, int, float, type(None))):
            _refuse(path, f"{_kind_of(value)} is no JSON value")


# Every field a scenario may hold (docs/scenarios.md), so that a misspelt one is refused instead
# of silently meaning its default, each with its check (see _check; None: the host's to check).
_VALUE = _object_or_bare(
    {"type": None, "value": None, "managed": None, "innerNull": None, "tag": None, "payload": None}
)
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
    "referenceName": _object_or_bare({"text": None, "forwards": None}),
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
    "probe": {"dll": _name, "function": None, "argument": None},
    "wait": {"ms": _u32},
}
# The fields of a plugin's version record a scenario may rewrite (see RECORD_FIELDS).
_RECORD = {
    "recordVersion": _u32,
    "pluginVersion": _version,
    "name": _record_text,
    "author": _record_text,
    "addressIndependence": _u32,
    "structureIndependence": _u32,
    "compatibleRuntimes": _runtimes,
    "seVersionRequired": _version,
    "reservedNonBreaking": _u32,
    "reservedBreaking": _u32,
}

_SCENARIO = {
    "gameFolder": _folder,
    "gameVersion": _version_text,
    "platform": None,
    "addressLibrary": {
        "mode": None,
        "version": None,
        "bytes": None,
        "hex": None,
        "base64": None,
        "omit": None,
        "patch": [{"at": None, "hex": None}],
        "fileName": _name,
    },
    "ini": _text_or_null,
    "plugin": {
        "file": _name,
        "present": _bool,
        "dll": _name,
        "machine": _integer(0, 0xFFFF),
        "renameExport": _rename,
        "cut": _integer(0, U32_MAX),
        "probe": {"*": None},
        "record": _RECORD,
    },
    "otherPlugins": [{"file": _name, "dll": _name, "probe": {"*": None}, "record": _RECORD}],
    "extender": {
        "version": _version_text,
        "loadGameMessages": _bool,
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
    "events": [_event],
}


def check_fields(scenario):
    """Raises ScenarioError naming the path of the first value no scenario may hold: a field
    unknown where it stands, a value of the wrong kind or out of range, a name outside the game
    folder, a value JSON cannot carry."""
    if not isinstance(scenario, dict):
        raise ScenarioError("a scenario is a JSON object")
    _json_values(scenario)
    _check(scenario, _SCENARIO, "")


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


def _patched_plugin(source, plugin, path):
    """The bytes of the plugin's copy when the scenario changes it, else None: the DLL with fields
    of its exported version record rewritten (by name, see RECORD_FIELDS), its machine field, the
    name of an export ([old, new], of the same length), cut to its first `cut` bytes. The values
    were checked (check_fields); what the DLL lacks for them is a ScenarioError."""
    if not any(key in plugin for key in ("record", "machine", "renameExport", "cut")):
        return None
    import pefile  # Debian's python3-pefile

    record, machine, rename_export, cut = (plugin.get(k) for k in ("record", "machine", "renameExport", "cut"))
    try:
        pe = pefile.PE(str(source))
    except pefile.PEFormatError as e:
        raise ScenarioError(f"{path}.dll: {source.name} is no DLL that can be changed: {e}") from None
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    symbols = {s.name.decode(errors="replace"): s for s in exports.symbols if s.name} if exports else {}
    needed = {f"{path}.record": "SFSEPlugin_Version" if record else None}
    needed[f"{path}.renameExport"] = rename_export[0] if rename_export else None
    for field, name in needed.items():
        if name is not None and name not in symbols:
            raise ScenarioError(f"{field}: {source.name} exports no {name}")
    at = pe.get_offset_from_rva(symbols["SFSEPlugin_Version"].address) if record else None
    signature = pe.DOS_HEADER.e_lfanew
    name_at = symbols[rename_export[0]].name_offset if rename_export else None
    pe.close()
    data = bytearray(source.read_bytes())
    for name, value in (record or {}).items():
        offset, kind = RECORD_FIELDS[name]
        if kind == "u32":
            struct.pack_into("<I", data, at + offset, value)
        elif kind == "version":
            struct.pack_into("<I", data, at + offset, _packed(value))
        elif kind == "text":
            raw = value.encode() if isinstance(value, str) else bytes.fromhex(value["hex"])
            data[at + offset : at + offset + TEXT_FIELD_SIZE] = raw[:TEXT_FIELD_SIZE].ljust(TEXT_FIELD_SIZE, b"\0")
        else:
            runtimes = [_packed(v) for v in value]
            struct.pack_into(
                f"<{RUNTIME_SLOTS}I", data, at + offset, *(runtimes + [0] * (RUNTIME_SLOTS - len(runtimes)))
            )
    if machine is not None:
        struct.pack_into("<H", data, signature + PE_MACHINE_OFFSET, machine)
    if rename_export:
        new = rename_export[1].encode()
        data[name_at : name_at + len(new)] = new
    return bytes(data[:cut] if cut is not None else data)


def host_image(win, game_version):
    """The host's image built for the game version: SimHost.exe for 1.14.70.0, else
    SimHost-<version>.exe."""
    path = win / ("SimHost.exe" if game_version == DEFAULT_GAME_VERSION else f"SimHost-{game_version}.exe")
    if not path.is_file():
        raise ScenarioError(f"gameVersion: no host image for {game_version} ({path.name} is not in {win})")
    return path


def _place(source, target):
    """Puts a built artefact the run never changes into the game folder: a hard link (no copy of
    its tens of megabytes per test), or a copy where links cannot be made."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def _plan(scenario, win):
    """What the run takes from the artefacts: the host image, and every plugin DLL as (its name in
    the plugin folder, the artefact, the bytes of its changed copy or None), the scenario's plugin
    first; ScenarioError for what they lack."""
    image = host_image(win, scenario.get("gameVersion", DEFAULT_GAME_VERSION))
    plugin = scenario.get("plugin") or {}
    plugins = [(plugin, "plugin")] if plugin.get("present", True) else []
    plugins += [(other, f"otherPlugins[{i}]") for i, other in enumerate(scenario.get("otherPlugins") or [])]
    dlls = []
    for fields, path in plugins:
        source = win / fields.get("dll", PLUGIN_FILE)
        if not source.is_file():
            raise ScenarioError(f"{path}.dll: {source.name} is not in {win}")
        dlls.append((fields.get("file", PLUGIN_FILE), source, _patched_plugin(source, fields, path)))
    return image, dlls


def _lay_out(scenario, prefix, win, plan, keep_log):
    """Builds the game folder the scenario plays in; every name in it was checked (check_fields)
    to stay inside it, and the game folder to stand in the prefix."""
    image, dlls = plan
    game = prefix.root / scenario.get("gameFolder", prefix.game.name)
    if game.exists():
        shutil.rmtree(game)
    plugins = game / PLUGIN_FOLDER
    plugins.mkdir(parents=True)
    _place(image, game / "Starfield.exe")
    if scenario.get("platform", "steam") == "steam":
        _place(win / "steam_api64.dll", game / "steam_api64.dll")
    for probe in win.glob("*Probe.dll"):
        _place(probe, game / probe.name)

    # The plugin and any beside it (the extender loads every DLL of the folder).
    for name, source, patched in dlls:
        dll = plugins / name
        dll.parent.mkdir(parents=True, exist_ok=True)
        if patched is None:
            shutil.copyfile(source, dll)
        else:
            dll.write_bytes(patched)

    ini = scenario.get("ini", default_ini())
    if ini is not None:
        (plugins / "Brevanth.ini").write_text(ini)

    (game / "scenario.json").write_text(json.dumps(scenario))
    if not keep_log:
        prefix.log_path().unlink(missing_ok=True)
    return game


# What a run's result holds of each file at most: a longer file keeps its first and last halves,
# cut back to whole lines, so a run that floods its log or its output still ends in bounded time
# with a bounded result. "cut" in the result names the bytes left out of each file.
READ_LIMITS = {"observations": 8 << 20, "log": 8 << 20, "stdout": 1 << 20, "stderr": 1 << 20}
LAST_OBSERVATIONS = 5  # the lines a failed run's explanation shows


def _read_bounded(path, limit, separator):
    """The file's bytes, at most `limit` of them: (bytes, bytes left out). A longer file gives
    its first and last limit/2 bytes, each cut back to whole lines (ending at separator)."""
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        if size <= limit:
            data = f.read(limit)
            return data, 0
        head = f.read(limit // 2)
        f.seek(size - limit // 2)
        tail = f.read(limit // 2)
    head = head[: head.rfind(separator) + len(separator)] if separator in head else b""
    tail = tail[tail.find(separator) + len(separator) :] if separator in tail else b""
    return head + tail, size - len(head) - len(tail)


def _read_lines(path, cut):
    """The observation lines, parsed, and the last few as written (for explain)."""
    if not path.exists():
        return [], []
    data, cut["observations"] = _read_bounded(path, READ_LIMITS["observations"], b"\n")
    lines = []
    # Lines end at "\n" only: str.splitlines() would also break inside a JSON string at U+0085,
    # U+2028 or U+2029, which the host writes as they are.
    raw_lines = data.decode("utf-8", errors="replace").split("\n")
    for raw in raw_lines:
        try:
            lines.append(json.loads(raw))
        except ValueError:
            pass  # a line cut off by an abrupt end
    return lines, [raw for raw in raw_lines if raw][-LAST_OBSERVATIONS:]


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


def _read_log(path, cut):
    try:
        present = path is not None and path.is_file()
    except OSError:  # a name longer than the host's file system takes: the plugin could not write it either
        present = False
    if not present:
        return {"exists": False, "raw": [], "lines": []}
    data, cut["log"] = _read_bounded(path, READ_LIMITS["log"], b"\r\n")
    raw = data.decode("utf-8", errors="replace").split("\r\n")
    if raw and raw[-1] == "":
        raw.pop()
    return {"exists": True, "raw": raw, "lines": [parse_log_line(r) for r in raw]}


def _read_output(path, cut):
    data, cut[path.stem] = _read_bounded(path, READ_LIMITS[path.stem], b"\n")
    return data.decode(errors="replace").replace("\r", "")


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


def run_scenario(scenario, prefix=None, *, win=None, timeout=DEFAULT_TIMEOUT, keep_log=False, serve=False):
    """Plays one scenario (a dict) and returns what was observed (see docs/scenarios.md).

    prefix: a Prefix or a folder for one (created when needed); None: a temporary prefix that is
    removed afterwards. keep_log: leave the previous run's log file in place (the plugin truncates
    it itself); by default it is deleted first, so a run that writes no log reports none. serve:
    start the prefix's Wine server to run on (Prefix.serve) unless it does.
    Raises ScenarioError for a scenario that cannot be played (see check_fields), for artefacts not
    built and for a game folder that cannot be laid out; nothing outside the prefix is written or
    removed."""
    check_fields(scenario)
    win = Path(win) if win else default_win_dir()
    check_artefacts(win)
    plan = _plan(scenario, win)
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
    if serve and not prefix.served:
        prefix.serve()
    try:
        game = _lay_out(scenario, prefix, win, plan, keep_log)
    except OSError as e:  # a name too long for the file system, a file where a folder must go
        raise ScenarioError(f"cannot lay out the game folder: {e.strerror or e}: {e.filename}") from None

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

    cut = {}
    observations, last = _read_lines(game / "observations.jsonl", cut)
    result = Result(_assemble(scenario, observations))
    result.last_observations = last
    result.update(exitCode=exit_code, timedOut=timed_out, seconds=round(elapsed, 3))
    result.update(
        log=_read_log(_log_file(prefix, result), cut),
        stdout=_read_output(game / "stdout.txt", cut),
        stderr=_read_output(game / "stderr.txt", cut),
        cut={name: size for name, size in cut.items() if size},
        gameDir=str(game),
    )
    return result


def _log_file(prefix, result):
    """The plugin's log file, named after the record's name as the extender read it; None for a
    name that would lead out of the log folder."""
    name = ((result["plugin"] or {}).get("record") or {}).get("name") or DISPLAY_NAME
    return None if re.search(r"[\\/]", name) or not name.strip(" .") else prefix.log_path(name)


EXPLAINED_CHARACTERS = 2000


def _tail(text, limit=EXPLAINED_CHARACTERS):
    return text if len(text) <= limit else f"[… {len(text) - limit} characters before]" + text[-limit:]


class Result(dict):
    """What run_scenario answers: the JSON object, and the host's last observation lines as it
    wrote them (last_observations, for explain)."""

    last_observations = ()


def explain(result):
    """A played run in a few lines, for a failure message: how it ended, its game folder, the end
    of its stdout and stderr, and the host's last observation lines."""
    ended = "timed out" if result["timedOut"] else f"exit code {result['exitCode']}"
    return "\n".join(
        [
            f"The run: {ended}, finished: {result['finished']}, error: {result['error']}, crash: {result['crash']}",
            f"its game folder: {result['gameDir']}",
            f"stdout: {_tail(result['stdout'])!r}",
            f"stderr: {_tail(result['stderr'])!r}",
            "the host's last observations:"
            if result.last_observations
            else "the host wrote no observation line (observations.jsonl is missing or empty)",
        ]
        + [f"  {_tail(line, 500)}" for line in result.last_observations]
    )


@contextlib.contextmanager
def failing_on(result):
    """An assertion that fails in this block failed on this run: its error explains the run."""
    try:
        yield
    except AssertionError as e:
        if not hasattr(e, "run"):
            e.add_note(explain(result))
            e.run = result
        raise


class Harness:
    """Runs scenarios one after the other in one reused prefix (one per test file). A test that
    fails after a run has that run explained in its failure (explain) and the run's game folder
    kept, with the plugin's log, under <prefix>/failed/<test>/, until the same test runs again."""

    def __init__(self, scratch=None, win=None, serve=False):
        """serve: keep the prefix's Wine server running from the first run until stop()."""
        scratch = scratch or os.environ.get("BREVANTH_SCRATCH") or REPO / "build" / "scratch" / "manual"
        self.prefix = Prefix(scratch)
        self.win = Path(win) if win else default_win_dir()
        self.serve = serve
        self.last = None  # the current test's last run

    def run(self, scenario, **options):
        self.last = None
        self.last = run_scenario(scenario, self.prefix, win=self.win, serve=self.serve, **options)
        return self.last

    def _kept(self, test):
        name = re.sub(r"[^\w.-]+", "_", getattr(test, "test_case", test).id())[:200]
        return self.prefix.root / "failed" / name

    def test_started(self, test):
        self.last = None
        shutil.rmtree(self._kept(test), ignore_errors=True)

    def test_failed(self, test, error):
        """Keeps the run the test failed on when it is the last (its game folder, with the
        plugin's log), and has the error explain the run unless failing_on did."""
        explained = getattr(error, "run", None)
        run = explained or self.last
        if run is None:
            return
        try:
            if run is self.last and not run.get("kept"):
                kept = self._kept(test) / str(len(list(self._kept(test).glob("*"))))
                kept.parent.mkdir(parents=True, exist_ok=True)
                log = _log_file(self.prefix, run)
                shutil.move(run["gameDir"], kept)
                if log and log.is_file():
                    shutil.copyfile(log, kept / log.name)
                run.update(gameDir=str(kept), kept=True)
        except OSError as e:  # the failure itself must still be reported
            error.add_note(f"(the run's game folder could not be kept: {e})")
        if not explained:
            error.add_note(explain(run))
        elif run.get("kept"):
            error.add_note(f"The run's game folder, with the plugin's log, is kept in {run['gameDir']}")

    def stop(self):
        """Ends this prefix's own processes (Wine's server and services), if it was ever made."""
        if self.prefix.wineprefix.exists():
            self.prefix.stop()


def _report_tests_to(harness):
    """Has unittest tell the harness when a test starts and when one fails (Harness.test_failed)."""
    import unittest

    base = unittest.TestResult
    start, failure, error, sub_test = base.startTest, base.addFailure, base.addError, base.addSubTest

    def start_test(self, test):
        harness.test_started(test)
        start(self, test)

    def add_failure(self, test, err):
        harness.test_failed(test, err[1])
        failure(self, test, err)

    def add_error(self, test, err):
        harness.test_failed(test, err[1])
        error(self, test, err)

    def add_sub_test(self, test, subtest, err):
        if err is not None:
            harness.test_failed(subtest, err[1])
        sub_test(self, test, subtest, err)

    base.startTest, base.addFailure, base.addError, base.addSubTest = start_test, add_failure, add_error, add_sub_test


_harness = None


def harness():
    """The harness of this process: BREVANTH_SCRATCH's prefix and BREVANTH_WIN's artefacts. Its
    prefix's Wine server runs from its first run until this process ends, and unittest reports
    each test to it."""
    global _harness
    if _harness is None:
        _harness = Harness(serve=True)
        atexit.register(_harness.stop)
        _report_tests_to(_harness)
    return _harness


def log_texts(result, function=None, level=None):
    """The texts of the log's lines, optionally only those of one plugin function or level."""
    return [
        line["text"]
        for line in result["log"]["lines"]
        if (function is None or line["function"] == function) and (level is None or line["level"] == level)
    ]
