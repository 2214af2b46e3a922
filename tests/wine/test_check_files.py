"""brevanth-check on damaged files (version resource, DLLs, address libraries), side by side with
what the plugin and the simulated extender make of the same bytes."""
import json
import os
import random
import re
import resource
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

import pefile

import test_check as base
from plugin_checks import H


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


def probe_each_game(folder, images, function):
    """Writes each image as the Starfield.exe of a game folder FOLDER/<index> and has the host run
    the probe FUNCTION of TrampolineProbe.dll on each, in one run: its result, an event a folder."""
    shutil.rmtree(folder, ignore_errors=True)
    events = []
    for i, image in enumerate(images):
        game = folder / str(i)
        game.mkdir(parents=True)
        (game / "Starfield.exe").write_bytes(image)
        argument = windows(game / "Starfield.exe")
        events.append({"event": "probe", "dll": "TrampolineProbe.dll", "function": function, "argument": argument})
    return H.run({"plugin": {"present": False}, "events": events})


def game_line(report):
    line = next(c for c in report["checks"] if c["check"] == "game")
    return line["status"], line["text"]


class VersionResource(unittest.TestCase):
    """Damaged version resources: the check reads the version the plugin reads through the
    version API (or neither reads one)."""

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
        # Not VS_VERSION_INFO's length 1 nor type 0x20: the API would take it for a 16-bit
        # resource and walk outside the buffer.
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
            # Counts and sizes past the resource section but not the image: a read beyond the
            # image crashes the system's version API.
            ("a root directory count of 0x200", [(type_directory + 14, "<H", 0x200)]),
            ("another language only", [(self.language_entry.struct.get_file_offset(), "<I", 0x407)]),
            ("no data address", [(leaf, "<I", 0)]),
        ]
        cases += [(f"a data entry size of {n:#x}", [(leaf + 4, "<I", n)]) for n in (0xFFFFFFFF, 0, 10, 52, 100, 0x1000)]
        return cases

    def test_the_check_reads_the_version_the_plugin_reads(self):
        cases = self.cases()
        folder = H.prefix.ensure().root / "damaged"
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)  # a copy of the host per case
        result = probe_each_game(folder, [self.damaged(*patches) for _, patches in cases], "ProductVersionOf")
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
        folder = H.prefix.ensure().root / "damaged-exe"
        shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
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
        first_section = pe.sections[0].get_file_offset()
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
            ("0xFFFF sections", patch(nt + 6, "<H", 0xFFFF), "couldn't load plugin (error 0x000000C1)", refused),
            (
                "a first section of virtual size 0xFFFFFFFF",
                patch(first_section + 8, "<I", 0xFFFFFFFF),
                "couldn't load plugin (error 0x000000C1)",
                refused,
            ),
        ]

    def test_the_check_names_the_hosts_refusal(self):
        # The host takes the plugin from its artefact folder: links to the build beside the damaged copies.
        artefacts = H.prefix.ensure().root / "artefacts"
        shutil.rmtree(artefacts, ignore_errors=True)
        artefacts.mkdir(parents=True)
        self.addCleanup(shutil.rmtree, artefacts, ignore_errors=True)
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


class RefusedImages(unittest.TestCase):
    """Brevanth.dll changed in one place: the check refuses a Starfield.exe exactly when Wine's
    loader does, and also a section over the one before it, which only Windows refuses."""

    def variants(self):
        """(what, bytes, whether only Windows refuses it: a section over the one before it)."""
        image = (H.win / "Brevanth.dll").read_bytes()
        pe = pefile.PE(data=image)
        nt = pe.DOS_HEADER.e_lfanew
        count = pe.FILE_HEADER.NumberOfSections
        table = pe.sections[0].get_file_offset()
        size_of_image = pe.OPTIONAL_HEADER.SizeOfImage
        pe_optional_size = pe.FILE_HEADER.SizeOfOptionalHeader
        sections = [(s.get_file_offset(), s.VirtualAddress, s.PointerToRawData, s.SizeOfRawData) for s in pe.sections]
        pe.close()
        last_end = max(raw + size for _, _, raw, size in sections)

        def patched(*patches, cut=None):
            copy = bytearray(image)
            for at, fmt, value in patches:
                struct.pack_into(fmt, copy, at, value)
            return bytes(copy[:cut])

        def header_copy(slot, characteristics=None):
            copy = bytearray(image[table : table + 40])
            if characteristics is not None:
                struct.pack_into("<I", copy, 36, characteristics)
            return [(table + 40 * slot + i, "B", b) for i, b in enumerate(copy)]

        yield "as built", image, False
        # One more section: its header is all zeros, a section at 0 over the headers.
        yield f"{count + 1} sections", patched((nt + 6, "<H", count + 1)), True
        for n in (96, 97, 0xFFFF):
            yield f"{n} sections", patched((nt + 6, "<H", n)), False
        yield "an image size a page short", patched((nt + 0x18 + 0x38, "<I", size_of_image - 0x1000)), False
        yield "an image size of one page", patched((nt + 0x18 + 0x38, "<I", 0x1000)), False
        for i, (at, va, raw, size) in enumerate(sections):
            yield f"section {i}'s virtual size 0xFFFFFFFF", patched((at + 8, "<I", 0xFFFFFFFF)), False
            yield f"section {i}'s virtual size to the image's end", patched(
                (at + 8, "<I", size_of_image - va)
            ), i < count - 1
            yield f"section {i}'s virtual size a page past the image", patched(
                (at + 8, "<I", size_of_image - va + 0x1000)
            ), False
            yield f"section {i}'s data at the file's end", patched((at + 20, "<I", len(image))), False
            yield f"section {i}'s data 0x10000 bytes longer", patched((at + 16, "<I", size + 0x10000)), False
            yield f"section {i}'s data a sector longer", patched((at + 16, "<I", size + 0x200)), False
        headers = nt + 0x18 + pe_optional_size + 40 * count
        for at in (0xC00, 0xF00, 0x1000 - (headers - nt)):
            moved = bytearray(image)
            moved[at : at + headers - nt] = image[nt:headers]
            struct.pack_into("<I", moved, 0x3C, at)
            yield f"the headers moved to {at:#x}", bytes(moved), False
        for size in (0x200, 0x1000, 0x1001):
            yield f"a header size of {size:#x}", patched((nt + 0x18 + 0x3C, "<I", size)), False
        for cut in (last_end - 0x200, last_end - 0x1FF, last_end - 1, sections[-1][2] + 1):
            yield f"the file cut to {cut:#x} of {last_end:#x}", patched(cut=cut), False
        self.assertLessEqual(table + 40 * (count + 1), sections[0][2], "no room for one more section header")
        more = (nt + 6, "<H", count + 1)
        yield "the code section's header again, last", patched(more, *header_copy(count)), True
        yield "the code section's header again, last, not executable", patched(
            more, *header_copy(count, 0x40000040)
        ), True
        # Every header one slot on: the code section's twice at the start.
        shifted = [(table + 40 + i, "B", b) for i, b in enumerate(image[table : table + 40 * count])]
        yield "the code section's header twice", patched(more, *shifted), True
        yield "the code section's header twice, the second not executable", patched(
            more, *shifted, *header_copy(1, 0x40000040)
        ), True

    def test_the_check_refuses_what_the_loader_refuses(self):
        folder = H.prefix.ensure().root / "refused-images"
        cases = list(self.variants())
        result = probe_each_game(folder, [data for _, data, _ in cases], "ImageMaps")
        self.assertEqual(result["exitCode"], 0, result["stderr"])
        kinds = set()
        for i, (name, _, windows_only) in enumerate(cases):
            with self.subTest(name):
                maps = result["events"][i]["result"]["maps"]
                kinds.add((maps, windows_only))
                _, report = base.check(folder / str(i))
                status, text = game_line(report)
                refused = text.startswith("Starfield.exe cannot be loaded: it ")
                self.assertEqual(refused, not maps or windows_only, text)
                if windows_only:
                    self.assertTrue(maps, "Wine refuses it too now")
                    self.assertIn("inside the section before it", text)
                if refused:
                    self.assertEqual(status, "problem")
                    self.assertTrue(text.endswith("and the system refuses such an image: verify the game's files"))
                    self.assertTrue(report["verdict"].startswith("Brevanth will not load: the system refuses to load"))
        # The table holds images mapped, refused by both systems, and refused by Windows alone.
        self.assertEqual(kinds, {(True, False), (False, False), (True, True)})

    def test_the_windows_build_refuses_the_same(self):
        folder = H.prefix.ensure().root / "refused-images-exe"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, data, _ in list(self.variants())[::6]:
            with self.subTest(name):
                (folder / "Starfield.exe").write_bytes(data)
                _, native = base.check(folder)
                _, windows = base.check_exe(folder)
                self.assertEqual(game_line(windows), game_line(native))


class PathsInReports(unittest.TestCase):
    """Folders named with any bytes: each path comes back whole from the JSON (surrogateescape),
    and neither report carries a control a terminal acts on."""

    # C0 controls but the line end, DEL, C1 controls, bidirectional embeddings, overrides, isolates.
    ACTIVE = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80[\xaa-\xae]|\xe2\x81[\xa6-\xa9]")

    def names(self):
        chosen = [
            b"esc\x1b[31m",
            b"bel\x07",
            b"del\x7f",
            "csi\x9b".encode(),
            "rlo\u202eexe.txt".encode(),
            b"bad\xff\xfe",
        ]
        chosen += [b"cut\xe2\x80", b"overlong\xc0\xaf", b"surrogate\xed\xb2\x80", "caf\u00e9 \U0001f600".encode()]
        bytes_ = [b for b in range(1, 256) if b != ord("/")]
        generated = random.Random(26)
        while len(chosen) < 60:
            name = bytes(generated.choice(bytes_) for _ in range(generated.randint(1, 12)))
            if name not in (b".", b".."):
                chosen.append(name)
        return chosen

    def test_paths_come_back_whole_and_controls_never_reach_the_terminal(self):
        folder = H.prefix.ensure().root / "named"
        shutil.rmtree(folder, ignore_errors=True)
        for i, name in enumerate(self.names()):
            with self.subTest(name):
                game = os.fsencode(folder / str(i)) + b"/" + name
                os.makedirs(game + b"/Data")
                # Given with "..": the folder shown is the one meant.
                given = game + b"/Data/.."
                text = subprocess.run([str(base.NATIVE), given], capture_output=True, timeout=60)
                self.assertIn(b"This is not a game folder: there is no Starfield.exe in ", text.stdout)
                self.assertIsNone(self.ACTIVE.search(text.stdout), text.stdout)
                text.stdout.decode("utf-8")
                run = subprocess.run([str(base.NATIVE), "--json", given], capture_output=True, timeout=60)
                self.assertIsNone(self.ACTIVE.search(run.stdout), run.stdout)
                report = json.loads(run.stdout.decode("utf-8"))
                self.assertEqual(report["gameDir"].encode("utf-8", "surrogateescape"), game)


class MemoryFailures(unittest.TestCase):
    """A check that runs out of memory names the file it was reading (escaped, as every path)."""

    def test_the_file_being_read_is_named(self):
        game = H.prefix.ensure().root / "memory\x1b[2J"
        shutil.rmtree(game, ignore_errors=True)
        ini = game / "Data" / "SFSE" / "Plugins" / "Brevanth.ini"
        ini.parent.mkdir(parents=True)
        (game / "Starfield.exe").touch()  # a game folder: outside one the check reads no settings
        ini.write_bytes(b"[Settings]\nbLogging=" + b"7" * (60 << 20) + b"\n")

        def little_memory():
            resource.setrlimit(resource.RLIMIT_AS, (150 << 20, 150 << 20))

        run = subprocess.run(
            [str(base.NATIVE), str(game)], capture_output=True, timeout=60, preexec_fn=little_memory, text=True
        )
        self.assertEqual(run.returncode, 1)
        shown = str(ini).replace("\x1b", "\\x1b")
        self.assertEqual(
            run.stderr, f"brevanth-check: not enough memory to read {shown} ({ini.stat().st_size:,} bytes)\n"
        )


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
