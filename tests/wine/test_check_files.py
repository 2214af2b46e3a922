"""brevanth-check on damaged files, side by side with what the plugin and the simulated script
extender make of the same bytes: the game's version resource read through the version API, and
damaged DLLs and address libraries."""
import os
import shutil
import struct
import unittest
from pathlib import Path

import pefile

import test_check as base
from plugin_checks import H


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


def game_line(report):
    line = next(c for c in report["checks"] if c["check"] == "game")
    return line["status"], line["text"]


class VersionResource(unittest.TestCase):
    """Damages of the game's version resource: the version the check reads from Starfield.exe is
    the one the plugin's descriptor reads through the version API in the host (or neither reads
    one)."""

    @classmethod
    def setUpClass(cls):
        cls.image = (H.win / "SimHost.exe").read_bytes()
        pe = pefile.PE(data=cls.image)
        cls.type_entry = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 16)
        cls.name_entry = cls.type_entry.directory.entries[0]
        cls.language_entry = cls.name_entry.directory.entries[0]
        data = cls.language_entry.data.struct
        start = pe.get_offset_from_rva(data.OffsetToData)
        resource = cls.image[start : start + data.Size]
        cls.blocks = {}
        for key in ("VS_VERSION_INFO", "StringFileInfo", "040904B0", "ProductVersion"):
            at = resource.find(key.encode("utf-16-le") + b"\0\0") - 6
            cls.blocks[key] = (start + at, struct.unpack_from("<H", resource, at)[0])
        pe.close()

    def damaged(self, *patches):
        image = bytearray(self.image)
        for at, fmt, value in patches:
            struct.pack_into(fmt, image, at, value)
        return bytes(image)

    def cases(self):
        block = self.blocks
        product_version, _ = block["ProductVersion"]
        root, root_length = block["VS_VERSION_INFO"]
        name = self.name_entry.struct.get_file_offset()
        name_directory = name - 16
        type_directory = self.type_entry.struct.get_file_offset() - 16
        leaf = self.language_entry.data.struct.get_file_offset()
        cases = [(f"ProductVersion's value length {n}", [(product_version + 2, "<H", n)]) for n in (0, 1, 5, 200)]
        parents = {"VS_VERSION_INFO": root_length, "StringFileInfo": root_length}
        parents.update({"040904B0": block["StringFileInfo"][1], "ProductVersion": block["040904B0"][1]})
        # Not VS_VERSION_INFO's length 1, nor its type 0x20: the API then takes the buffer for a
        # 16-bit resource (its mark after the root block overwrites the type) and walks outside it.
        for key, (at, length) in block.items():
            for what, value in (
                ("0", 0),
                ("1", 1),
                ("6", 6),
                ("odd", length + 1),
                ("beyond its parent", parents[key] + 8),
            ):
                if (key, value) != ("VS_VERSION_INFO", 1):
                    cases.append((f"{key}'s length {what}", [(at, "<H", value)]))
        cases += [(f"VS_VERSION_INFO's type {n}", [(root + 4, "<H", n)]) for n in (1, 2)]
        cases += [
            ("ProductVersion's type 0", [(product_version + 4, "<H", 0)]),
            ("the resource under ID 2", [(name, "<I", 2)]),
            (
                "the resource under a string name",
                [(name_directory + 12, "<H", 1), (name_directory + 14, "<H", 0), (name, "<I", 0x80000000)],
            ),
            ("a root directory count of 0xFFFF", [(type_directory + 14, "<H", 0xFFFF)]),
            ("another language only", [(self.language_entry.struct.get_file_offset(), "<I", 0x407)]),
            ("no data address", [(leaf, "<I", 0)]),
        ]
        cases += [
            (f"a data entry size of {n:#x}", [(leaf + 4, "<I", n)]) for n in (0xFFFFFFFF, 0, 10, 52, 100, 0x10000)
        ]
        return cases

    def test_the_check_reads_the_version_the_plugin_reads(self):
        cases = self.cases()
        folder = H.prefix.root / "damaged"
        shutil.rmtree(folder, ignore_errors=True)
        events = []
        for i, (_, patches) in enumerate(cases):
            game = folder / str(i)
            game.mkdir(parents=True)
            (game / "Starfield.exe").write_bytes(self.damaged(*patches))
            argument = windows(game / "Starfield.exe")
            events.append(
                {"event": "probe", "dll": "TrampolineProbe.dll", "function": "ProductVersionOf", "argument": argument}
            )
        result = H.run({"plugin": {"present": False}, "events": events})
        self.assertEqual(result["exitCode"], 0, result["stderr"])
        kinds = set()
        for i, (name, _) in enumerate(cases):
            with self.subTest(name):
                read = result["events"][i]["result"]
                game = folder / str(i)
                _, native = base.check(game)
                if read["text"] is None:
                    kinds.add("none")
                    self.assertEqual(game_line(native)[0], "problem", native)
                    self.assertIn("has no readable version resource", native["box"])
                else:
                    kinds.add(read["version"])
                    self.assertEqual(game_line(native), ("ok", "Starfield.exe " + read["version"]))
        # The table holds versions read whole, read cut and not read at all.
        self.assertTrue({"none", "1.14.70.0", "0.0.0.0", "1.0.0.0", "1.14.0.0"} <= kinds, kinds)

    def test_the_windows_build_reads_the_same(self):
        folder = H.prefix.root / "damaged-exe"
        shutil.rmtree(folder, ignore_errors=True)
        for name, patches in self.cases()[::4]:
            with self.subTest(name):
                folder.mkdir(parents=True, exist_ok=True)
                (folder / "Starfield.exe").write_bytes(self.damaged(*patches))
                _, native = base.check(folder)
                _, windows = base.check_exe(folder)
                self.assertEqual(game_line(windows), game_line(native))


class DamagedDlls(unittest.TestCase):
    """Damages of Brevanth.dll that the system's loader refuses: the host's extender refuses the
    DLL, or leaves one without a load entry unloaded (no refusal), and the check names the cause."""

    def damaged(self):
        image = (H.win / "Brevanth.dll").read_bytes()
        pe = pefile.PE(data=image)
        exports = pe.DIRECTORY_ENTRY_EXPORT.struct
        load = next(s for s in pe.DIRECTORY_ENTRY_EXPORT.symbols if s.name == b"SFSEPlugin_Load")
        functions = pe.get_offset_from_rva(exports.AddressOfFunctions)
        nt = pe.DOS_HEADER.e_lfanew
        pe.close()

        def patch(at, fmt, value):
            copy = bytearray(image)
            struct.pack_into(fmt, copy, at, value)
            return bytes(copy)

        no_load = "the script extender cannot load Data\\SFSE\\Plugins\\Brevanth.dll: it exports no SFSEPlugin_Load"
        refused = "the script extender cannot load Data\\SFSE\\Plugins\\Brevanth.dll: the system refuses the image"
        return [
            (
                "an export name count of 0xFFFFFFFF",
                patch(exports.get_file_offset() + 24, "<I", 0xFFFFFFFF),
                None,
                no_load,
            ),
            # The load entry's address is the DLL's own name, inside the export directory: a forwarder.
            (
                "a load entry that forwards",
                patch(functions + 4 * (load.ordinal - exports.Base), "<I", exports.Name),
                None,
                no_load,
            ),
            (
                "an optional header of 0x78 bytes",
                patch(nt + 0x14, "<H", 0x78),
                "couldn't load plugin (error 0x000000C1)",
                refused,
            ),
            (
                "an optional header of 0xE0 bytes",
                patch(nt + 0x14, "<H", 0xE0),
                "couldn't load plugin (error 0x000000C1)",
                refused,
            ),
        ]

    def test_the_check_names_the_hosts_refusal(self):
        # The host takes the plugin from its artefact folder: here a folder of links to the built
        # artefacts beside the damaged copies.
        artefacts = H.prefix.ensure().root / "artefacts"
        shutil.rmtree(artefacts, ignore_errors=True)
        artefacts.mkdir(parents=True)
        for built in H.win.iterdir():
            (artefacts / built.name).symlink_to(built.resolve())
        harness = H
        win, harness.win = harness.win, artefacts
        try:
            for i, (name, data, refusal, verdict) in enumerate(self.damaged()):
                with self.subTest(name):
                    (artefacts / f"Damaged{i}.dll").write_bytes(data)
                    result = harness.run(
                        {"plugin": {"dll": f"Damaged{i}.dll"}, "events": [{"event": "message", "type": 2}]}
                    )
                    self.assertFalse(result["plugin"]["loaded"])
                    self.assertEqual(result["plugin"].get("refusal"), refusal)
                    game = Path(result["gameDir"])
                    for extender in ("sfse_loader.exe", "sfse_1_14_70.dll"):
                        (game / extender).write_bytes(b"")
                    _, native = base.check(game)
                    # The Linux build shows the game folder's paths with "/".
                    self.assertEqual(native["verdict"], "Brevanth will not load: " + verdict.replace("\\", "/"))
                    self.assertEqual(len([c for c in native["checks"] if c["check"] == "plugin"]), 1)
        finally:
            harness.win = win


class OddFiles(unittest.TestCase):
    """Only files and folders exist for Windows and Wine: a FIFO or a device in place of the
    address library is no file, for both builds of the check as for the host's extender."""

    def test_a_fifo_or_a_device_is_no_address_library(self):
        result = H.run({"events": [{"event": "message", "type": 2}]})
        game = Path(result["gameDir"])
        for name in ("sfse_loader.exe", "sfse_1_14_70.dll"):
            (game / name).write_bytes(b"")
        library = game / "Data" / "SFSE" / "Plugins" / "versionlib-1-14-70-0.bin"
        refused = (
            "Brevanth will not load: the script extender refuses it: disabled, address library needs to be updated"
        )
        for kind in ("fifo", "device"):
            with self.subTest(kind):
                library.unlink()
                if kind == "fifo":
                    os.mkfifo(library)
                else:
                    library.symlink_to("/dev/zero")
                for _, report in (base.check(game), base.check_exe(game)):
                    self.assertEqual(report["verdict"], refused)


if __name__ == "__main__":
    unittest.main()
