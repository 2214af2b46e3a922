"""The game module descriptor inside the simulated game, checked against the host executable read
with an independent PE reader."""
import os
import unittest

import pefile

import scenario

H = scenario.harness()
PROBE = "TrampolineProbe.dll"
# Slot order of the descriptor: (section name, characteristic bits that must all be set).
SLOTS = [
    (".text", 0x20000000),
    (".idata", 0),
    (".rdata", 0),
    (".data", 0),
    (".pdata", 0),
    (".tls", 0),
    (".text", 0x80000000),
    (".gfids", 0),
]


def probe(function, argument=""):
    return {
        "plugin": {"present": False},
        "events": [{"event": "probe", "dll": PROBE, "function": function, "argument": argument}],
    }


class Descriptor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result = H.run(probe("ModuleInfo"))
        cls.info = cls.result["events"][0]["result"]
        cls.pe = pefile.PE(os.path.join(scenario.default_win_dir(), "SimHost.exe"))

    def test_base_is_the_executables_own_handle(self):
        self.assertEqual(self.result["exitCode"], 0)
        self.assertEqual(self.info["base"], self.info["exe_handle"])
        self.assertEqual(self.info["base"], self.pe.OPTIONAL_HEADER.ImageBase)
        self.assertTrue(self.info["same_descriptor"])
        self.assertTrue(self.info["filename_matches"])

    def test_slot_zero_is_the_code_section(self):
        text = next(s for s in self.pe.sections if s.Name.rstrip(b"\0") == b".text")
        self.assertEqual(
            self.info["slots"][0], {"address": self.info["base"] + text.VirtualAddress, "size": text.Misc_VirtualSize}
        )

    def test_every_slot_comes_from_the_first_eight_sections(self):
        expected = [{"address": 0, "size": 0} for _ in SLOTS]
        for section in self.pe.sections[:8]:
            name = section.Name.rstrip(b"\0").decode()
            for slot, (wanted, bits) in enumerate(SLOTS):
                if name.startswith(wanted) and section.Characteristics & bits == bits:
                    expected[slot] = {
                        "address": self.info["base"] + section.VirtualAddress,
                        "size": section.Misc_VirtualSize,
                    }
                    break
        self.assertEqual(self.info["slots"], expected)
        self.assertEqual(self.info["slots"][6], {"address": 0, "size": 0})  # the host's code is not writable

    def test_version_is_the_product_version_of_the_resource(self):
        strings = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings["ProductVersion"], "1.14.70.0")
        self.assertEqual(self.info["version"], "1.14.70.0")


class GameVersions(unittest.TestCase):
    """Each host image reports its game version in the version strings and the fixed version alike,
    and the descriptor reads it."""

    def test_each_image_reports_its_version_everywhere(self):
        for version in ("1.14.70.0", "1.14.74.0"):
            with self.subTest(version=version):
                pe = pefile.PE(str(scenario.host_image(scenario.default_win_dir(), version)))
                strings = {}
                for info in pe.FileInfo[0]:
                    if info.Key == b"StringFileInfo":
                        for table in info.StringTable:
                            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                fixed = pe.VS_FIXEDFILEINFO[0]
                numbers = [int(n) for n in version.split(".")]
                packed = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
                self.assertEqual((strings["ProductVersion"], strings["FileVersion"]), (version, version))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), packed)
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), packed)
                pe.close()
                result = H.run(dict(probe("ModuleInfo"), gameVersion=version))
                self.assertEqual(result["events"][0]["result"]["version"], version)


class NullBase(unittest.TestCase):
    def test_descriptor_of_base_zero_is_fatal(self):
        result = H.run(probe("ModuleNullBase"))
        self.assertEqual(result["exitCode"], 1)
        self.assertEqual(result["messageBox"]["caption"], PROBE)
        self.assertRegex(
            result["messageBox"]["text"],
            r"^REL\\Module\.cpp\(\d+\): failed to initializing module info with null module base$",
        )
        self.assertFalse(result["events"][0]["completed"])


class GameFolderOutsideTheCodePage(unittest.TestCase):
    """A game folder the ANSI code page cannot name: the descriptor finds the game through the wide
    path; the extender finds no plugin there."""

    FOLDER = "日本語のゲーム"

    def run_in_folder(self, **fields):
        return H.run(dict({"gameFolder": self.FOLDER}, **fields))

    def game_path(self, result, *parts):
        return "Z:" + "\\".join([result["gameDir"].replace("/", "\\"), *parts])

    def test_the_descriptor_names_the_game_with_its_characters(self):
        result = self.run_in_folder(**probe("ModuleInfo"))
        info = result["events"][0]["result"]
        self.assertEqual(result["exitCode"], 0)
        self.assertIn(self.FOLDER, result["gameDir"])
        self.assertEqual(info["base"], info["exe_handle"])
        self.assertTrue(info["filename_matches"])
        self.assertEqual(info["filename"], self.game_path(result, "Starfield.exe"))
        self.assertEqual(info["version"], "1.14.70.0")

    def test_the_extender_finds_no_plugin_there(self):
        # Like the real one, the extender uses the ANSI file functions: the name comes back with "?".
        result = self.run_in_folder(**scenario.load_example("demo"))
        self.assertEqual((result["exitCode"], result["plugins"], result["messageBoxes"]), (0, [], []))
        self.assertEqual(result["postLoad"]["addressLibraryOpens"], 0)
        self.assertFalse(result["log"]["exists"])
        self.assertTrue(all(e["completed"] for e in result["events"]))


if __name__ == "__main__":
    unittest.main()
