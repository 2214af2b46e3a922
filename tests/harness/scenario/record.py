"""A plugin's copy with its version record, machine field or an export's name rewritten."""
import struct

from .error import ScenarioError
from .game import packed_version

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


def packed(value):
    return packed_version(value) if isinstance(value, str) else value


def patched_plugin(source, plugin, path):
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
            struct.pack_into("<I", data, at + offset, packed(value))
        elif kind == "text":
            raw = value.encode() if isinstance(value, str) else bytes.fromhex(value["hex"])
            data[at + offset : at + offset + TEXT_FIELD_SIZE] = raw[:TEXT_FIELD_SIZE].ljust(TEXT_FIELD_SIZE, b"\0")
        else:
            runtimes = [packed(v) for v in value]
            struct.pack_into(
                f"<{RUNTIME_SLOTS}I", data, at + offset, *(runtimes + [0] * (RUNTIME_SLOTS - len(runtimes)))
            )
    if machine is not None:
        struct.pack_into("<H", data, signature + PE_MACHINE_OFFSET, machine)
    if rename_export:
        new = rename_export[1].encode()
        data[name_at : name_at + len(new)] = new
    return bytes(data[:cut] if cut is not None else data)
