"""The scripts and the harness as a developer meets them: --help everywhere and no option ever
taken for a folder, run-scenario's one-line refusals (a missing file, a file that is not JSON or
nested too deep, a field no scenario holds, a value of the wrong kind, artefacts not built), make
help, the release zips, and the check tools small, stripped and (on Linux) static."""
import hashlib
import io
import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

import scenario

REPO = scenario.REPO
SCRIPTS = REPO / "scripts"
WIN = scenario.default_win_dir()
BUILD = WIN.parent


def run(args, cwd=None):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, cwd=cwd, timeout=120)


class Help(unittest.TestCase):
    def test_every_script_takes_help_and_refuses_other_options(self):
        bench_report = REPO / "docs" / "benchmarks.md"
        before = hashlib.sha256(bench_report.read_bytes()).hexdigest()
        with tempfile.TemporaryDirectory() as cwd:
            names = ("demo", "bench", "dist", "run-scenario", "lint-python", "lint-cpp", "check-layers")
            scripts = [SCRIPTS / name for name in names]
            # deps.sh installs nothing when asked for help; the benchmark sections print help, not a traceback.
            scripts += [
                SCRIPTS / "deps.sh",
                *sorted((SCRIPTS / "bench.d").iterdir()),
                REPO / "bench" / "bench_hooks.py",
            ]
            for script in scripts:
                with self.subTest(script.name):
                    shown = run([script, "--help"], cwd=cwd)
                    self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                    self.assertIn("usage: ", shown.stdout.lower())
                    if script.name == "run-scenario":
                        self.assertRegex(shown.stdout, r"(?m)^  9 +a crash")
                    for option in ("--prefix-dir", "-x"):
                        # run-scenario is given its file too, so the option is what it refuses.
                        refused = run([script, option] + (["x.json"] if script.name == "run-scenario" else []), cwd=cwd)
                        self.assertEqual(refused.returncode, 2, (script.name, option, refused.stdout))
                        self.assertIn(option, refused.stderr)
            self.assertEqual(os.listdir(cwd), [], "a script made a folder of an option")
        self.assertEqual(
            hashlib.sha256(bench_report.read_bytes()).hexdigest(), before, "bench --help rewrote the report"
        )
        self.assertFalse((SCRIPTS.parent / "--help").exists())

    def test_make_help_lists_the_targets(self):
        shown = run(["make", "-s", "-C", REPO, "help"])
        self.assertEqual(shown.returncode, 0)
        for target in ("build", "test", "demo", "dist", "bench", "deps", "clean"):
            self.assertRegex(shown.stdout, rf"(?m)^make {target} ")


class RunScenarioRefusals(unittest.TestCase):
    def refused(self, text, *options):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "scenario.json"
            if text is not None:
                path.write_bytes(text.encode("utf-8") if isinstance(text, str) else text)
            result = run([SCRIPTS / "run-scenario", path, *options])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("run-scenario: "), result.stderr)
        return result.stderr.strip()

    def test_one_line_and_exit_2(self):
        self.assertIn("No such file or directory", self.refused(None))
        self.assertIn("is not a JSON scenario", self.refused('{"events": ['))
        self.assertIn("is not a JSON scenario", self.refused(b'{"ini": "\xff"}'))
        self.assertIn("a scenario is a JSON object", self.refused("[]"))
        self.assertIn("nested too deep to read", self.refused('{"x": ' + "[" * 100_000 + "]" * 100_000 + "}"))
        self.assertIn("ini: nan is no number", self.refused('{"ini": NaN}'))
        self.assertIn("events[0].ms: inf is no number", self.refused('{"events": [{"event": "wait", "ms": Infinity}]}'))
        self.assertIn("ini: holds a lone surrogate (U+DC00)", self.refused('{"ini": "\\udc00"}'))
        self.assertIn("plugin: an object, not a text", self.refused('{"plugin": "x"}'))
        with tempfile.TemporaryDirectory() as empty:
            self.assertIn("SimHost.exe, steam_api64.dll, Brevanth.dll missing in", self.refused("{}", "--win", empty))

    def test_a_record_field_the_harness_does_not_know_is_named_by_its_path(self):
        # The harness rewrites the record by its fields' names; every other field is the host's
        # to know (test_harness.HostRefusals, and natively test_sim_core).
        with self.assertRaises(scenario.ScenarioError) as raised:
            scenario.check_fields({"plugin": {"record": {"compatibleRuntime": []}}})
        self.assertEqual(str(raised.exception), "unknown field plugin.record.compatibleRuntime")

    def test_every_shared_scenario_passes(self):
        folders = [REPO / "sim" / "scenarios", REPO / "tests" / "wine" / "scenarios"]
        files = [f for folder in folders for f in sorted(folder.glob("*.json"))]
        self.assertTrue(files)
        for file in files:
            scenario.check_fields(json.loads(file.read_text()))


class Dist(unittest.TestCase):
    def test_the_three_zips(self):
        # A copy of the script and the files it packs, so the test writes nothing into the tree.
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            (root / "scripts").mkdir()
            (root / "plugin" / "res").mkdir(parents=True)
            shutil.copy(SCRIPTS / "dist", root / "scripts" / "dist")
            for name in ("Brevanth.ini", "Brevanth-README.txt"):
                shutil.copy(REPO / "plugin" / "res" / name, root / "plugin" / "res")
            made = run([root / "scripts" / "dist", BUILD])
            self.assertEqual(made.returncode, 0, made.stderr)
            with zipfile.ZipFile(root / "dist" / "Brevanth-3.0.0.zip") as mod:
                self.assertEqual(
                    mod.namelist(),
                    ["Data/SFSE/Plugins/Brevanth.dll", "Data/SFSE/Plugins/Brevanth.ini", "Brevanth-README.txt"],
                )
                self.assertEqual(mod.read("Data/SFSE/Plugins/Brevanth.dll"), (WIN / "Brevanth.dll").read_bytes())
                readme = mod.read("Brevanth-README.txt")
            # The tools: the check for players, versionlib for mod authors; each zip carries the same text.
            for zip_name, tools in [
                ("Brevanth-check-3.0.0.zip", ["brevanth-check", "brevanth-check.exe"]),
                ("Brevanth-versionlib-3.0.0.zip", ["versionlib", "versionlib.exe"]),
            ]:
                with self.subTest(zip_name), zipfile.ZipFile(root / "dist" / zip_name) as tool:
                    self.assertEqual(tool.namelist(), tools + ["Brevanth-README.txt"])
                    self.assertEqual(tool.read("Brevanth-README.txt"), readme)
                    linux, windows = tools
                    self.assertEqual(tool.read(windows), (WIN / windows).read_bytes())
                    mode = tool.getinfo(linux).external_attr >> 16
                    self.assertTrue(mode & 0o111, f"{linux} is not executable")
                    # Unpacked, the Linux tool runs.
                    tool.extract(linux, root / "unpacked")
                    (root / "unpacked" / linux).chmod(mode)
                    self.assertEqual(run([root / "unpacked" / linux, "--help"]).returncode, 0, linux)
        self.check_readme(readme)

    def check_readme(self, readme):
        """The player's text: Notepad's line ends, the release's zip names, and for every game version
        the plugin's record lists the script extender's DLL and the address library's file."""
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))
        text = readme.decode("utf-8")
        self.assertNotIn("@VERSION@", text)
        self.assertIn("Brevanth-check-3.0.0.zip", text)
        record = (REPO / "plugin" / "core" / "include" / "VersionRecord.h").read_text()
        runtimes = re.findall(r"kRuntime_\w+\{ (\d+), (\d+), (\d+), 0 \}", record)
        self.assertTrue(runtimes, "the record's game versions are not where the test reads them")
        for major, minor, patch in runtimes:
            for name in (
                f"{major}.{minor}.{patch}",
                f"sfse_{major}_{minor}_{patch}.dll",
                f"versionlib-{major}-{minor}-{patch}-0.bin",
            ):
                self.assertIn(name, text)
        host = re.search(r"kHostVersion\{ (\d+), (\d+), (\d+), 0 \}", record)
        self.assertIn("{}.{}.{} or newer".format(*host.groups()), text)

    def test_the_check_tools_are_small_and_the_linux_one_needs_no_shared_library(self):
        # Players download the check zip; the Linux tool runs on older systems than the build's.
        linux, windows = BUILD / "bin" / "brevanth-check", WIN / "brevanth-check.exe"
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as tool:
            tool.write(linux, "brevanth-check")
            tool.write(windows, "brevanth-check.exe")
        self.assertLess(len(packed.getvalue()), 1_600_000, "the check zip is not well under 2 MB")
        exe = windows.read_bytes()
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        self.assertEqual(struct.unpack_from("<I", exe, pe + 4 + 8)[0], 0, "brevanth-check.exe keeps a symbol table")
        data = linux.read_bytes()
        offset, size, count = struct.unpack_from("<Q", data, 0x20)[0], *struct.unpack_from("<HH", data, 0x36)
        kinds = [struct.unpack_from("<I", data, offset + i * size)[0] for i in range(count)]
        self.assertNotIn(3, kinds, "the Linux tool asks for a dynamic loader (PT_INTERP)")
        self.assertNotIn(2, kinds, "the Linux tool is linked dynamically (PT_DYNAMIC)")
        # Stripped: no symbol table section (SHT_SYMTAB) in either.
        sections, entry, number = struct.unpack_from("<Q", data, 0x28)[0], *struct.unpack_from("<HH", data, 0x3A)
        self.assertNotIn(2, [struct.unpack_from("<I", data, sections + i * entry + 4)[0] for i in range(number)])


if __name__ == "__main__":
    unittest.main()
