"""The built Brevanth.dll, read with an independent PE reader: exports, version record, version
resource and imports; and its bytes, which name no folder of the machine that built it."""
import os
import struct
import unittest
from pathlib import Path

import pefile

DLL = os.path.join(os.environ.get("BREVANTH_WIN", "../../build/win"), "Brevanth.dll")
REPO = Path(__file__).resolve().parents[2]
DISPLAY_NAME = b"Brevanth - SFSE Plugin by Oskelind"
# DLLs that ship with every 64-bit Windows.
SYSTEM_DLLS = {
    "kernel32.dll",
    "user32.dll",
    "shell32.dll",
    "ole32.dll",
    "version.dll",
    "msvcrt.dll",
    "advapi32.dll",
    "ntdll.dll",
    "ucrtbase.dll",
}


def packed(major, minor, build, sub):
    return major << 24 | minor << 16 | build << 4 | sub


class DllFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(DLL)

    def exports(self):
        return {s.name.decode(): s for s in self.pe.DIRECTORY_ENTRY_EXPORT.symbols}

    def test_exports_exactly_the_two_entries_undecorated(self):
        self.assertEqual(set(self.exports()), {"SFSEPlugin_Version", "SFSEPlugin_Load"})

    def test_version_record_byte_for_byte(self):
        rva = self.exports()["SFSEPlugin_Version"].address
        record = self.pe.get_data(rva, 604)
        expected = struct.pack("<II", 1, packed(3, 0, 0, 0))
        expected += DISPLAY_NAME.ljust(256, b"\0") + b"Oskelind".ljust(256, b"\0")
        expected += struct.pack("<II", 2, 8)
        expected += struct.pack("<16I", packed(1, 14, 70, 0), packed(1, 14, 74, 0), *([0] * 14))
        expected += struct.pack("<III", packed(0, 2, 13, 0), 0, 0)
        self.assertEqual(len(expected), 604)
        self.assertEqual(record, expected)
        self.assertEqual(struct.unpack_from("<I", record, 528)[0], 0x010E0460)
        self.assertEqual(struct.unpack_from("<I", record, 592)[0], 0x000200D0)

    def test_version_resource(self):
        strings = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    self.assertEqual(table.LangID, b"040904B0")
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        name = DISPLAY_NAME.decode()
        self.assertEqual(
            strings,
            {
                "CompanyName": "Oskelind",
                "FileDescription": name,
                "FileVersion": "3.0.0.0",
                "InternalName": name,
                "OriginalFilename": name,
                "ProductName": name,
                "ProductVersion": "3.0.0.0",
            },
        )
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (3 << 16, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (3 << 16, 0))

    def test_depends_only_on_system_dlls(self):
        imports = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertTrue(imports, "no imports at all")
        self.assertLessEqual(imports, SYSTEM_DLLS)
        self.assertFalse(any("gcc" in d or "stdc++" in d or "pthread" in d for d in imports))

    def test_is_a_64_bit_dll(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, 0x8664)
        self.assertTrue(self.pe.is_dll())

    def test_names_neither_the_build_folders_nor_the_link_time(self):
        # Source locations name files relative to the trees (cmake/Common.cmake), and the link
        # writes no time (plugin/CMakeLists.txt): two builds of one commit give the same bytes.
        data = Path(DLL).read_bytes()
        for tree in {REPO, Path(DLL).resolve().parent.parent}:
            self.assertFalse(str(tree).encode() in data, f"{tree} is named in {DLL}")
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)


class DefaultSettingsFile(unittest.TestCase):
    """The Brevanth.ini that ships beside the DLL: the five keys with their defaults, each under a
    one-line comment."""

    def test_five_keys_with_defaults_and_a_comment_each(self):
        path = os.path.join(os.path.dirname(__file__), "..", "..", "plugin", "res", "Brevanth.ini")
        with open(path, encoding="ascii") as ini:
            lines = [line.rstrip("\n") for line in ini if line.strip()]
        self.assertEqual(lines[0], "[Settings]")
        keys = {}
        for previous, line in zip(lines[1:], lines[2:]):
            if not line.startswith(";"):
                self.assertTrue(previous.startswith(";"), f"no comment above {line}")
                key, value = line.split("=")
                keys[key] = value
        self.assertEqual(
            keys,
            {
                "bDialogueTargetMustHaveHumanRace": "1",
                "bDialogueTargetMustHaveCrewKeyword": "0",
                "bDialogueTargetMustBePlayerTeammate": "0",
                "bDynamicallySwitchMenuModel": "1",
                "bLogging": "1",
            },
        )


if __name__ == "__main__":
    unittest.main()
