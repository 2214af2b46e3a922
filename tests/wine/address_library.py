"""The address-library file a run put in the game folder, and an independent reader of it,
written straight from the file's layout (not from the plugin's decoder)."""
import struct
from pathlib import Path

STEAM_FILE = "versionlib-1-14-70-0.bin"


def decode_library(data):
    fmt, *version = struct.unpack_from("<5I", data, 0)
    (name_length,) = struct.unpack_from("<I", data, 20)
    at = 24 + name_length
    pointer_size, count = struct.unpack_from("<II", data, at)
    at += 8
    sizes = [8, 0, 1, 1, 2, 2, 2, 4]
    mask = 2**64 - 1
    rows, prev_id, prev_offset = [], 0, 0

    def form(code, previous, operand):
        return [
            operand,
            previous + 1,
            previous + operand,
            previous - operand,
            previous + operand,
            previous - operand,
            operand,
            operand,
        ][code] & mask

    for _ in range(count):
        kind = data[at]
        at += 1
        id_code, offset_code, scaled = kind & 0xF, (kind >> 4) & 7, kind & 0x80
        assert id_code < 8
        id_operand = int.from_bytes(data[at : at + sizes[id_code]], "little")
        at += sizes[id_code]
        offset_operand = int.from_bytes(data[at : at + sizes[offset_code]], "little")
        at += sizes[offset_code]
        prev_id = form(id_code, prev_id, id_operand)
        base = prev_offset // pointer_size if scaled else prev_offset
        prev_offset = form(offset_code, base, offset_operand)
        if scaled:
            prev_offset = prev_offset * pointer_size & mask
        rows.append((prev_id, prev_offset))
    return {"format": fmt, "version": version, "pointerSize": pointer_size, "rows": rows}


def library_file(result, file_name=STEAM_FILE):
    return (Path(result["gameDir"]) / "Data" / "SFSE" / "Plugins" / file_name).read_bytes()
