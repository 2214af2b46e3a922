"""The address library inside the simulated game: identifiers resolve, one decoded table is shared
through the named mapping, and each bad file or missing identifier stops the game with its message."""
import json
import re
import struct
import unittest
from pathlib import Path, PureWindowsPath

import scenario
from address_library import STEAM_FILE, decode_library, library_file

H = scenario.harness()
PROBE = "IdProbe.dll"
GAME_VERSION = "1.14.70.0"
STORE_FILE = "versionlib-1-14-70-0-1.bin"
MENU_MODEL_SETUP_ID = 138791
PLAYER_VARIABLE = 865059
SOME_IDS = [86125, 198219, 36754, 1870208, 72986, MENU_MODEL_SETUP_ID, PLAYER_VARIABLE, 878339]


def probe(function, argument=None):
    return {
        "event": "probe",
        "dll": PROBE,
        "function": function,
        "argument": "" if argument is None else json.dumps(argument),
    }


def run(events, **fields):
    """One run with the probe as the only module (no plugin) unless fields say otherwise."""
    return H.run(dict({"plugin": {"present": False}, "events": events}, **fields))


def answers(result):
    return [e.get("result") for e in result["events"]]


# An independent writer of the file, straight from its layout.
def header(fmt=2, version=(1, 14, 70, 0), name=b"hand made", pointer_size=8, count=0):
    return (
        struct.pack("<5I", fmt, *version)
        + struct.pack("<I", len(name))
        + name
        + struct.pack("<II", pointer_size, count)
    )


def absolute(ident, offset):
    return b"\x00" + struct.pack("<QQ", ident, offset)


def given(data):
    return {"addressLibrary": {"mode": "given", "hex": data.hex()}}


def windows_path(result, file_name):
    """The full path the game builds: its working directory (the game folder, on drive Z:)."""
    return str(PureWindowsPath("Z:" + result["gameDir"]) / "Data" / "SFSE" / "Plugins" / file_name)


def missing_text(path):
    return "Failed to find address library file: \n" + path


def unsupported_text(fmt):
    return (
        f"Unsupported address library format: {fmt}\nCompiled IDDatabase version: 2\n"
        "This means this script extender plugin is incompatible with the address library available for this "
        "version of the game, and thus does not support it."
    )


def mismatch_text(version):
    return "Address library version mismatch.\nRead-in: " + version


def short_text(path, platform):
    return (
        "Failed to locate an appropriate address library with the path: " + path + "\n"
        "This means you are either missing the address library for this specific version of the game or "
        "running on unsupported platform.\n"
        "Please continue to the mod page for address library to download an appropriate version or platform. \n"
        "If one is not available, then it is likely that address library has not yet added support for this "
        "version of the game or this platform.\n"
        f"Current version: {GAME_VERSION}\nCurrent platform: {platform}"
    )


def unknown_id_text(ident):
    return (
        f"Failed to find the id within the address library: {ident}\nCompiled IDDatabase version: 2\n"
        "This means this script extender plugin is incompatible with the address library for this version "
        "of the game, and thus does not support it."
    )


# The file a fatal stop is raised in, as its box names it: the database's load, an identifier's
# resolution (REL::ID::address), or the start-up's identifier stage.
DATABASE = r"REL\\IDDatabase\.cpp"
RESOLUTION = r"REL\\ID\.cpp"
START_UP = r"Main\.cpp"


def box_text(message, source):
    """The fatal box: the failing call's source location inside the binding, then the message."""
    return re.compile(r"\A" + source + r"\(\d+\): " + re.escape(message) + r"\Z")


def assert_stopped(test, result, message, source=DATABASE):
    """The game ended in the fatal stop with this message, raised in the source file given."""
    test.assertEqual(result["exitCode"], 1)
    test.assertIsNotNone(result["messageBox"])
    test.assertRegex(result["messageBox"]["text"], box_text(message, source))


def mapping_name(platform):
    return f"AddressLibrary-Offsets-v2-1-14-70-0-{platform}"


class Resolution(unittest.TestCase):
    """One run on Steam: the probe resolves identifiers and reads the game through them."""

    @classmethod
    def setUpClass(cls):
        cls.result = run(
            [
                probe("Resolve", {"ids": SOME_IDS}),
                probe("GameData"),
                probe("Mapping", {"name": mapping_name(0), "rows": len(SOME_IDS)}),
                probe("Mapping", {"name": mapping_name(1)}),
            ]
        )
        cls.resolved, cls.game, cls.mapping, cls.other = answers(cls.result)
        cls.library = decode_library(library_file(cls.result))

    def test_run_completed(self):
        self.assertEqual(self.result["exitCode"], 0)
        self.assertIsNone(self.result["messageBox"])

    def test_every_identifier_is_the_module_base_plus_its_offset_in_the_file(self):
        offsets = dict(self.library["rows"])
        base = self.resolved["base"]
        for ident in SOME_IDS:
            with self.subTest(id=ident):
                self.assertEqual(self.resolved["addresses"][str(ident)], base + offsets[ident])

    def test_identifiers_reach_the_game_function_and_the_player(self):
        # The menu-model function has its three 5-byte calls at these offsets, the player is 0x14.
        self.assertEqual(self.game["sites"], {"27": 0xE8, "199": 0xE8, "233": 0xE8})
        self.assertEqual(self.game["playerFormId"], 0x14)

    def test_the_mapping_holds_the_rows_sorted_by_identifier(self):
        self.assertTrue(self.mapping["exists"])
        self.assertEqual([tuple(r) for r in self.mapping["rows"]], sorted(self.library["rows"])[: len(SOME_IDS)])
        self.assertFalse(self.other["exists"])

    def test_this_module_decoded_once_on_steam(self):
        self.assertEqual((self.resolved["decoded"], self.resolved["loads"], self.resolved["platform"]), (True, 1, 0))
        self.assertEqual(self.game["loads"], 1)


class MicrosoftStore(unittest.TestCase):
    def test_file_and_mapping_names_end_in_minus_one(self):
        result = run(
            [
                probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]}),
                probe("Mapping", {"name": mapping_name(1), "rows": 1}),
                probe("Mapping", {"name": mapping_name(0)}),
            ],
            platform="store",
        )
        resolved, store, steam = answers(result)
        self.assertEqual(result["exitCode"], 0)
        self.assertEqual(result["start"]["addressLibrary"]["file"], STORE_FILE)
        self.assertEqual(resolved["platform"], 1)
        offsets = dict(decode_library(library_file(result, STORE_FILE))["rows"])
        self.assertEqual(
            resolved["addresses"][str(MENU_MODEL_SETUP_ID)], resolved["base"] + offsets[MENU_MODEL_SETUP_ID]
        )
        self.assertTrue(store["exists"])
        self.assertFalse(steam["exists"])

    def test_the_steam_file_is_not_the_store_file(self):
        result = run(
            [probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]})],
            platform="store",
            addressLibrary={"fileName": STEAM_FILE},
        )
        assert_stopped(self, result, missing_text(windows_path(result, STORE_FILE)))


class WrittenFile(unittest.TestCase):
    def test_a_folder_in_the_name_is_made_and_a_file_that_cannot_be_written_is_refused(self):
        result = run([], addressLibrary={"fileName": f"sub/{STEAM_FILE}"})
        self.assertEqual(result["exitCode"], 0)
        self.assertEqual(len(library_file(result, f"sub/{STEAM_FILE}")), result["start"]["addressLibrary"]["bytes"])
        # Below a file (the plugin's DLL), no folder can be made: the scenario cannot be played.
        result = run([], plugin={}, addressLibrary={"fileName": f"Brevanth.dll/{STEAM_FILE}"})
        self.assertEqual(result["exitCode"], 2)
        self.assertIsNone(result["start"])


class FatalStops(unittest.TestCase):
    """Every way the load can fail: the box shows its text and the game ends with exit code 1."""

    def check(self, result, text, source=DATABASE):
        assert_stopped(self, result, text(result), source)
        self.assertFalse(result["events"][-1]["completed"])

    def test_bad_files(self):
        worked = (
            absolute(100, 0x1000) + bytes([0x91]) + bytes([0x42, 0x03, 0x20, 0x01]) + bytes([0x36, 0x32, 0x00, 0x10])
        )
        cases = [
            ("missing", {"addressLibrary": {"mode": "missing"}}, lambda r: missing_text(windows_path(r, STEAM_FILE))),
            (
                "missing on the store",
                {"platform": "store", "addressLibrary": {"mode": "missing"}},
                lambda r: missing_text(windows_path(r, STORE_FILE)),
            ),
            ("build differs", {"addressLibrary": {"mode": "mismatched"}}, lambda r: mismatch_text("1.14.70.1")),
            (
                "other version",
                {"addressLibrary": {"mode": "mismatched", "version": "1.2.3.5"}},
                lambda r: mismatch_text("1.2.3.5"),
            ),
            ("format 1", given(header(fmt=1, count=4) + worked), lambda r: unsupported_text(1)),
            ("format 3", given(header(fmt=3, count=4) + worked), lambda r: unsupported_text(3)),
            (
                "cut in the header",
                {"addressLibrary": {"mode": "truncated", "bytes": 30}},
                lambda r: short_text(windows_path(r, STEAM_FILE), "Steam"),
            ),
            (
                "cut in the entries",
                {"addressLibrary": {"mode": "truncated", "bytes": 100}},
                lambda r: short_text(windows_path(r, STEAM_FILE), "Steam"),
            ),
            (
                "empty on the store",
                {"platform": "store", "addressLibrary": {"mode": "truncated", "bytes": 0}},
                lambda r: short_text(windows_path(r, STORE_FILE), "Microsoft Store"),
            ),
            (
                "count far beyond the file",
                given(header(count=0xFFFFFFFF) + worked),
                lambda r: short_text(windows_path(r, STEAM_FILE), "Steam"),
            ),
            ("unhandled type", given(header(count=2) + absolute(1, 1) + bytes([0x08])), lambda r: "unhandled type"),
            # The game's pointer size is 8: a file of any other is refused before its entries.
            (
                "pointer size 0 with a scaled entry",
                given(header(pointer_size=0, count=4) + worked),
                lambda r: pointer_size_text(0, windows_path(r, STEAM_FILE)),
            ),
            (
                "pointer size 4",
                given(header(pointer_size=4, count=4) + worked),
                lambda r: pointer_size_text(4, windows_path(r, STEAM_FILE)),
            ),
            ("count 0", given(header(count=0) + worked), lambda r: short_text(windows_path(r, STEAM_FILE), "Steam")),
        ]
        for name, fields, text in cases:
            with self.subTest(name):
                self.check(run([probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]})], **fields), text)

    def test_identifier_missing_from_the_table(self):
        # 138790 lies between present identifiers, 99999999 above all of them.
        for ident in (138790, 99999999):
            with self.subTest(id=ident):
                result = run([probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID, ident]})])
                self.check(result, lambda r: unknown_id_text(ident), RESOLUTION)

    def test_a_file_that_cannot_be_opened(self):
        result = run([probe("EditLibrary", {"directory": True}), probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]})])
        self.assertTrue(result["events"][0]["result"]["exists"])
        self.check(result, lambda r: "failed to open address library file")

    def test_a_name_that_is_taken_by_something_else(self):
        result = run([probe("Squat", {"name": mapping_name(0)}), probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]})])
        self.assertTrue(result["events"][0]["result"]["held"])
        self.check(result, lambda r: "failed to create shared mapping")


def damaged_text(what, path):
    return (
        f"Damaged address library: {what}\nFile: {path}\n"
        "The file is damaged. Please download the address library again."
    )


def pointer_size_text(size, path):
    return damaged_text(f"the pointer size is {size} where the game's is 8.", path)


DAMAGED_ADDRESS = re.compile(
    r"the id (\d+) gives the offset 0x([0-9A-F]+), which lies outside the game's (code|sections)\."
)


def fields_at(data):
    """Where the pointer size, the count and the first entry lie in a file."""
    (name_length,) = struct.unpack_from("<I", data, 20)
    return {"pointerSize": 24 + name_length, "count": 28 + name_length, "entries": 32 + name_length}


def patched(*patches):
    return {"addressLibrary": {"mode": "generated", "patch": [{"at": at, "hex": data.hex()} for at, data in patches]}}


class DamagedFiles(unittest.TestCase):
    """A file that decodes but is damaged never lets the plugin call or read a wrong address: the
    start-up stops in the damaged-file box with exit code 1."""

    @classmethod
    def setUpClass(cls):
        baseline = run([])
        cls.library = library_file(baseline)
        cls.rows = dict(decode_library(cls.library)["rows"])
        import pefile  # Debian's python3-pefile

        pe = pefile.PE(str(Path(baseline["gameDir"]) / "Starfield.exe"))
        cls.image_size = pe.OPTIONAL_HEADER.SizeOfImage
        cls.code = [
            (s.VirtualAddress, s.VirtualAddress + s.Misc_VirtualSize)
            for s in pe.sections
            if s.Characteristics & 0x20000000
        ]
        cls.sections = [(s.VirtualAddress, s.VirtualAddress + s.Misc_VirtualSize) for s in pe.sections]
        pe.close()
        cls.at = fields_at(cls.library)

    def start_up(self, fields):
        """The plugin's post-data-load start-up, which resolves its forms, data and hook site."""
        result = H.run(dict({"events": [{"event": "message", "type": 2}]}, **fields), timeout=30)
        self.assertFalse(result["timedOut"])
        return result

    def stopped(self, result, message, source=DATABASE):
        assert_stopped(self, result, message, source)
        self.assertFalse(result["events"][0]["completed"])
        self.assertIn(message, scenario.log_texts(result, level="critical"))

    def in_code(self, offset):
        return any(start <= offset < end for start, end in self.code)

    def in_section(self, offset):
        return offset < self.image_size and any(start <= offset < end for start, end in self.sections)

    def test_a_pointer_size_other_than_eight(self):
        # One byte of the field changed from 8 to 9, the next from 0 to 1, or all four set.
        for name, at, data, size in [
            ("9", 0, b"\x09", 9),
            ("0x108", 1, b"\x01", 0x108),
            ("0xFFFFFFFF", 0, b"\xff" * 4, 0xFFFFFFFF),
        ]:
            with self.subTest(name):
                result = self.start_up(patched((self.at["pointerSize"] + at, data)))
                self.stopped(result, pointer_size_text(size, windows_path(result, STEAM_FILE)))

    def test_a_count_of_zero(self):
        result = self.start_up(patched((self.at["count"], bytes(4))))
        self.stopped(result, short_text(windows_path(result, STEAM_FILE), "Steam"))

    def test_a_flipped_bit_in_an_entry(self):
        # The top bit of the first 4+-byte offset operand moves it and every later relative offset
        # by at least 2^31, far past the image.
        sizes = [8, 0, 1, 1, 2, 2, 2, 4]
        at = self.at["entries"]
        while sizes[(self.library[at] >> 4) & 7] < 4:
            at += 1 + sizes[self.library[at] & 0xF] + sizes[(self.library[at] >> 4) & 7]
        operand = at + 1 + sizes[self.library[at] & 0xF]
        top = operand + sizes[(self.library[at] >> 4) & 7] - 1
        damaged = bytearray(self.library)
        damaged[top] ^= 0x80
        rows = dict(decode_library(bytes(damaged))["rows"])
        self.assertNotEqual(rows, self.rows)

        result = self.start_up(patched((top, bytes([damaged[top]]))))
        self.assertEqual(result["exitCode"], 1)
        box = result["messageBox"]["text"]
        match = DAMAGED_ADDRESS.search(box)
        self.assertIsNotNone(match, box)
        ident, offset, where = int(match[1]), int(match[2], 16), match[3]
        self.assertEqual(rows[ident], offset)  # the damaged file's own row, as decoded independently
        self.assertNotEqual(self.rows[ident], offset)
        self.assertFalse(self.in_code(offset) if where == "code" else self.in_section(offset))
        message = damaged_text(match[0], windows_path(result, STEAM_FILE))
        self.stopped(result, message, START_UP)

    def test_an_offset_outside_its_place(self):
        # Every row written whole, so that exactly one of them is wrong.
        def given_with(ident, offset):
            rows = {**self.rows, ident: offset}
            entries = b"".join(absolute(i, o) for i, o in sorted(rows.items()))
            return given(header(name=b"SimHost", count=len(rows)) + entries)

        data_offset = self.rows[PLAYER_VARIABLE]
        cases = [
            ("a game function in the game's data", 86125, data_offset, "code"),
            ("a game function past the image", 86125, self.image_size + 0x1000, "code"),
            ("the hooked function in the game's data", MENU_MODEL_SETUP_ID, data_offset, "code"),
            ("a data cell past the image", PLAYER_VARIABLE, self.image_size, "sections"),
            ("a data cell at the top of the offsets", PLAYER_VARIABLE, 2**64 - 8, "sections"),
            # In the image's headers, in no section. Both cells are read only by a hook, so only
            # resolving every identifier at start-up stops here.
            ("the loaded-data registry in the image's headers", 825890, 0x40, "sections"),
            ("the process registry in the image's headers", 878338, 0x200, "sections"),
        ]
        for name, ident, offset, where in cases:
            with self.subTest(name):
                self.assertFalse(self.in_code(offset))
                result = self.start_up(given_with(ident, offset))
                what = f"the id {ident} gives the offset 0x{offset:X}, which lies outside the game's {where}."
                self.stopped(result, damaged_text(what, windows_path(result, STEAM_FILE)), START_UP)

    def test_an_identifier_only_a_hook_needs_stops_the_start_up(self):
        # Resolved at start-up, not at the first container menu hours into play.
        for ident in (170280, 72986, 825890):
            with self.subTest(id=ident):
                result = self.start_up({"addressLibrary": {"mode": "generated", "omit": [ident]}})
                self.stopped(result, unknown_id_text(ident), START_UP)

    def test_a_damaged_entry_stops_the_start_up_before_the_settings_are_read(self):
        # Identifiers are resolved first, so even with bLogging=0 the stop comes while logging is
        # forced on, right after "kPostDataLoad".
        rows = {**self.rows, MENU_MODEL_SETUP_ID: self.rows[PLAYER_VARIABLE]}
        entries = b"".join(absolute(i, o) for i, o in sorted(rows.items()))
        result = self.start_up(
            dict(given(header(name=b"SimHost", count=len(rows)) + entries), ini="[Settings]\nbLogging=0\n")
        )
        offset = rows[MENU_MODEL_SETUP_ID]
        what = f"the id {MENU_MODEL_SETUP_ID} gives the offset 0x{offset:X}, which lies outside the game's code."
        self.stopped(result, damaged_text(what, windows_path(result, STEAM_FILE)), START_UP)
        functions = [line["function"] for line in result["log"]["lines"] if line["function"]]
        self.assertEqual(functions, ["HandleOnPostDataLoad"])
        self.assertEqual(result["log"]["lines"][-1]["level"], "critical")

    def test_a_file_in_shuffled_order_loads_sorted_and_the_model_switches(self):
        # The generated files are sorted; this one is not, so only the loader's sort puts it right.
        order = sorted(self.rows.items(), key=lambda row: (row[0] * 7919) % 101)
        self.assertNotEqual(order, sorted(order))
        entries = b"".join(absolute(i, o) for i, o in order)
        world = scenario.load_example("demo")
        result = H.run(dict(world, **given(header(name=b"SimHost", count=len(order)) + entries)))
        self.assertEqual(result["exitCode"], 0)
        self.assertIsNone(result["messageBox"])
        self.assertTrue(all(e["completed"] for e in result["events"]))
        self.assertTrue(any(text.startswith("switching ") for text in scenario.log_texts(result, "IsTESNPC")))

    def test_bytes_after_the_last_entry_change_nothing(self):
        # The loader reads no further than the entries can reach (32 + name + 17 per entry).
        result = self.start_up(given(self.library + b"\xff" * (1 << 20)))
        self.assertEqual(result["exitCode"], 0)
        self.assertIsNone(result["messageBox"])
        self.assertTrue(result["events"][0]["completed"])

    def test_the_same_rows_written_whole_start_up(self):
        # The fixture of the cases above, undamaged: the start-up completes.
        entries = b"".join(absolute(i, o) for i, o in sorted(self.rows.items()))
        result = self.start_up(given(header(name=b"SimHost", count=len(self.rows)) + entries))
        self.assertEqual(result["exitCode"], 0)
        self.assertIsNone(result["messageBox"])
        self.assertTrue(result["events"][0]["completed"])


class SecondModule(unittest.TestCase):
    """The plugin loads the library first; the probe is a second module on the same binding code."""

    def plugin_first(self, *events):
        return H.run({"events": [{"event": "message", "type": 2}, *events]})

    def test_finds_the_mapping_and_decodes_nothing(self):
        result = self.plugin_first(probe("Resolve", {"ids": SOME_IDS}))
        self.assertEqual(result["exitCode"], 0)
        resolved = result["events"][1]["result"]
        self.assertEqual((resolved["decoded"], resolved["loads"]), (False, 1))
        offsets = dict(decode_library(library_file(result))["rows"])
        for ident in SOME_IDS:
            self.assertEqual(resolved["addresses"][str(ident)], resolved["base"] + offsets[ident])

    def test_still_stops_when_its_own_file_is_missing(self):
        result = self.plugin_first(
            probe("EditLibrary", {"remove": True}), probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]})
        )
        assert_stopped(self, result, missing_text(windows_path(result, STEAM_FILE)))

    def test_still_stops_when_its_header_does_not_match(self):
        result = self.plugin_first(probe("EditLibrary", {"build": 5}), probe("Resolve", {"ids": [MENU_MODEL_SETUP_ID]}))
        assert_stopped(self, result, mismatch_text("1.14.70.5"))


class Threads(unittest.TestCase):
    def test_sixteen_first_resolutions_at_once_load_once(self):
        result = run([probe("ResolveTogether", {"threads": 16, "ids": SOME_IDS})])
        self.assertEqual(result["exitCode"], 0)
        out = result["events"][0]["result"]
        self.assertEqual((out["loads"], out["decoded"]), (1, True))
        offsets = dict(decode_library(library_file(result))["rows"])
        expected = [out["base"] + offsets[i] for i in SOME_IDS]
        self.assertEqual(out["answers"], [expected] * 16)


if __name__ == "__main__":
    unittest.main()
