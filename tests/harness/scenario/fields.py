"""The checks of the values the harness itself uses before it writes anything."""
import math
import re

from .error import ScenarioError
from .prefix import PREFIX_NAMES
from .record import RUNTIME_SLOTS

# The checks of one kind of value each: value and its path in, ScenarioError naming the path out.
# The schema below (_USED) names one of them for every value the harness itself uses; the host
# checks the fields and values it alone reads (with exit code 2 and its own error line).
MAX_DEPTH = 100
# Names that are a device in every Windows folder, whatever extension follows (with blanks before
# it: "nul", "Con.txt", "COM1 .log"), compared without case: Wine opens the device, not the file.
DEVICE_NAMES = ("CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$") + tuple(
    f"{port}{n}" for port in ("COM", "LPT") for n in "0123456789\u00b9\u00b2\u00b3"
)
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
    plain name that Windows keeps as it is, no NUL and no drive."""
    _expect(value, str, path, "a file name is a text")
    if "\0" in value:
        _refuse(path, "a file name holds no NUL")
    if value[:1] in ("/", "\\") or ":" in value:
        _refuse(path, f"{_shown(value)} is not a name inside the game folder")
    for part in re.split(r"[\\/]", value):
        # Windows drops a name's closing dots and blanks: "game." is the folder "game", ".." the
        # parent.
        if not part or part[-1] in " .":
            _refuse(
                path,
                f"{_shown(value)}: every part of a name is a plain name, not empty and not ending in a dot or"
                " a blank (Windows drops them: '..' is the parent, 'game.' is 'game')",
            )
        device = part.split(".")[0].rstrip(" ")
        if device.upper() in DEVICE_NAMES:
            _refuse(path, f"{_shown(value)}: {device} is a device in every Windows folder, never a file's name")


def _folder(value, path):
    """The game folder's own name: one plain part, none of the prefix's own names."""
    _name(value, path)
    # Without case: on a case-insensitive file system "HOME" is the prefix's home.
    if re.search(r"[\\/]", value) or value.casefold() in PREFIX_NAMES:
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


def _event(value, path):
    """An event is an object; a probe event's DLL is a name (its kind and other fields are the
    host's to check)."""
    _expect(value, dict, path, "an event is an object")
    if value.get("event") == "probe":
        _object(value, {"dll": _name, "*": None}, path)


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

# A plugin DLL the harness places, and rewrites as these fields say (see record.patched_plugin).
_PLUGIN = {
    "file": _name,
    "present": _bool,
    "dll": _name,
    "machine": _integer(0, 0xFFFF),
    "renameExport": _rename,
    "cut": _integer(0, U32_MAX),
    "record": _RECORD,
    "*": None,
}
# The values the harness itself reads or acts on, each with its check. Every other field is the
# host's: it knows them all and refuses an unknown one ("unknown field a.b", exit code 2).
_USED = {
    "gameFolder": _folder,
    "gameVersion": _version_text,
    "ini": _text_or_null,
    "addressLibrary": {"fileName": _name, "*": None},
    "plugin": _PLUGIN,
    "otherPlugins": [_PLUGIN],
    "events": [_event],
    "*": None,
}


def check_fields(scenario):
    """Raises ScenarioError naming the path of the first value the harness cannot use as it is: a
    value of the wrong kind or out of range, a name outside the game folder, a field of the version
    record it does not know, a value JSON cannot carry."""
    if not isinstance(scenario, dict):
        raise ScenarioError("a scenario is a JSON object")
    _json_values(scenario)
    _check(scenario, _USED, "")
