"""The scripts as a developer meets them: --help, run-scenario's one-line refusals, make help, the
release zips (contents, modes, line ends, reproducible), and the shipped tools' bytes."""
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
            names = ("demo", "bench", "dist", "run-scenario", "lint-python", "lint-cpp", "check-layers", "tidy")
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
        for target in ("build", "test", "demo", "dist", "bench", "format", "deps", "clean"):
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
        # The harness rewrites the record by its fields' names; other fields are the host's to know.
        with self.assertRaises(scenario.ScenarioError) as raised:
            scenario.check_fields({"plugin": {"record": {"compatibleRuntime": []}}})
        self.assertEqual(str(raised.exception), "unknown field plugin.record.compatibleRuntime")

    def test_every_shared_scenario_passes(self):
        folders = [REPO / "sim" / "scenarios", REPO / "tests" / "wine" / "scenarios"]
        files = [f for folder in folders for f in sorted(folder.glob("*.json"))]
        self.assertTrue(files)
        for file in files:
            scenario.check_fields(json.loads(file.read_text()))


# What every zip carries beside its own files, and where each text comes from.
TEXTS = {
    "Brevanth-README.txt": None,
    "Brevanth-LICENSE.txt": "LICENSE",
    "Brevanth-NOTICES.txt": "THIRD-PARTY-NOTICES.txt",
}
ZIPS = {
    "Brevanth-3.0.0.zip": ["Data/SFSE/Plugins/Brevanth.dll", "Data/SFSE/Plugins/Brevanth.ini"],
    "Brevanth-check-3.0.0.zip": ["brevanth-check", "brevanth-check.exe"],
    "Brevanth-versionlib-3.0.0.zip": ["versionlib", "versionlib.exe"],
}
ARTEFACTS = ["win/Brevanth.dll", "bin/brevanth-check", "win/brevanth-check.exe", "bin/versionlib", "win/versionlib.exe"]


def dist_copy(root):
    """A copy of the script, its files and the artefacts in root (build folder root/build), so the
    test writes nothing into the tree and may change the copies' times."""
    (root / "scripts").mkdir()
    (root / "plugin" / "res").mkdir(parents=True)
    shutil.copy(SCRIPTS / "dist", root / "scripts" / "dist")
    for name in ("Brevanth.ini", "Brevanth-README.txt"):
        shutil.copy(REPO / "plugin" / "res" / name, root / "plugin" / "res")
    for name in ("LICENSE", "THIRD-PARTY-NOTICES.txt"):
        shutil.copy(REPO / name, root)
    for artefact in ARTEFACTS:
        (root / "build" / artefact).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(BUILD / artefact, root / "build" / artefact)
    cache = root / "build" / "cmake" / "windows" / "CMakeCache.txt"
    cache.parent.mkdir(parents=True)
    shutil.copy(BUILD / "cmake" / "windows" / "CMakeCache.txt", cache)


def dist(root, **env):
    made = subprocess.run(
        [str(root / "scripts" / "dist"), str(root / "build")],
        capture_output=True,
        text=True,
        timeout=120,
        env={**os.environ, **env},
    )
    return made.returncode, made.stderr


class Dist(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = Path(scratch.name)
        dist_copy(self.root)

    def test_the_three_zips(self):
        self.assertEqual(dist(self.root, SOURCE_DATE_EPOCH="1798761600"), (0, ""))
        readme = None
        for zip_name, members in ZIPS.items():
            with self.subTest(zip_name), zipfile.ZipFile(self.root / "dist" / zip_name) as pack:
                self.assertEqual(pack.namelist(), members + list(TEXTS))
                readme = readme or pack.read("Brevanth-README.txt")
                self.assertEqual(pack.read("Brevanth-README.txt"), readme)
                for name, source in TEXTS.items():
                    if source:
                        self.assertEqual(pack.read(name), (REPO / source).read_bytes().replace(b"\n", b"\r\n"))
                for info in pack.infolist():
                    # A regular file (type bits 0o100000) with the mode a player expects.
                    linux_tool = info.filename in ("brevanth-check", "versionlib")
                    self.assertEqual(info.external_attr >> 16, 0o100755 if linux_tool else 0o100644, info.filename)
                    self.assertEqual(info.date_time, (2027, 1, 1, 0, 0, 0), info.filename)
                ini = (REPO / "plugin" / "res" / "Brevanth.ini").read_bytes().replace(b"\n", b"\r\n")
                for name in members:
                    # The INI with Notepad's line ends, as the readme has them; the binaries as built.
                    shipped = (
                        ini
                        if name.endswith(".ini")
                        else (BUILD / ("win" if "." in name else "bin") / Path(name).name).read_bytes()
                    )
                    self.assertEqual(pack.read(name), shipped, name)
                if members[0] in ("brevanth-check", "versionlib"):
                    # Unpacked with its mode, the Linux tool runs.
                    unpacked = Path(pack.extract(members[0], self.root / "unpacked"))
                    unpacked.chmod(pack.getinfo(members[0]).external_attr >> 16 & 0o777)
                    self.assertEqual(run([unpacked, "--help"]).returncode, 0, members[0])
        self.check_readme(readme)
        notices = (REPO / "THIRD-PARTY-NOTICES.txt").read_text()
        for library in ("spdlog", "fmt", "JSON for Modern C++", "winpthreads", "GNU C Library"):
            self.assertIn(f"\n{library}", notices)
        self.assertTrue((REPO / "LICENSE").read_text().startswith("MIT License\n"))

    def test_two_runs_give_the_same_zips_at_the_last_commits_time(self):
        # One commit of known time; the files' own times change between runs, as a new checkout does.
        git = ["git", "-C", str(self.root), "-c", "user.name=t", "-c", "user.email=t@example.com"]
        dated = {**os.environ, "GIT_COMMITTER_DATE": "2026-12-18T12:00:01Z", "GIT_AUTHOR_DATE": "2026-12-18T12:00:01Z"}
        for args in (
            ["init", "-q"],
            ["add", "scripts", "plugin", "LICENSE", "THIRD-PARTY-NOTICES.txt"],
            ["commit", "-qm", "x"],
        ):
            subprocess.run(git + args, check=True, env=dated, capture_output=True)
        made = []
        for stamp in (1_700_000_000, 1_800_000_000):
            for path in self.root.rglob("*"):
                if path.is_file() and ".git" not in path.parts:
                    os.utime(path, (stamp, stamp))
            self.assertEqual(dist(self.root), (0, ""))
            made.append({name: (self.root / "dist" / name).read_bytes() for name in ZIPS})
        self.assertEqual(made[0], made[1])
        with zipfile.ZipFile(self.root / "dist" / "Brevanth-3.0.0.zip") as pack:
            # The zip's two-second steps round the commit's odd second down.
            self.assertEqual({info.date_time for info in pack.infolist()}, {(2026, 12, 18, 12, 0, 0)})

    def test_without_a_commit_or_a_time_it_refuses(self):
        code, err = dist(self.root, SOURCE_DATE_EPOCH="")
        self.assertEqual((code, err), (1, "dist: no commit time for the zips' entries; set SOURCE_DATE_EPOCH\n"))
        self.assertFalse((self.root / "dist").exists())

    def check_readme(self, readme):
        """The player's text: Notepad's line ends, the zip names, and for each game version the
        record lists the extender's DLL and the address library's file."""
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


class ShippedBinaries(unittest.TestCase):
    def test_the_check_zip_is_small(self):
        # Players download the check zip.
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as tool:
            tool.write(BUILD / "bin" / "brevanth-check", "brevanth-check")
            tool.write(WIN / "brevanth-check.exe", "brevanth-check.exe")
        self.assertLess(len(packed.getvalue()), 1_600_000, "the check zip is not well under 2 MB")

    def test_the_linux_tools_are_static_and_stripped(self):
        # They run on older systems than the build's.
        for name in ("brevanth-check", "versionlib"):
            with self.subTest(name):
                data = (BUILD / "bin" / name).read_bytes()
                offset, size, count = struct.unpack_from("<Q", data, 0x20)[0], *struct.unpack_from("<HH", data, 0x36)
                kinds = [struct.unpack_from("<I", data, offset + i * size)[0] for i in range(count)]
                self.assertNotIn(3, kinds, "it asks for a dynamic loader (PT_INTERP)")
                self.assertNotIn(2, kinds, "it is linked dynamically (PT_DYNAMIC)")
                # Stripped: no symbol table section (SHT_SYMTAB).
                sections, entry, number = struct.unpack_from("<Q", data, 0x28)[0], *struct.unpack_from(
                    "<HH", data, 0x3A
                )
                self.assertNotIn(
                    2, [struct.unpack_from("<I", data, sections + i * entry + 4)[0] for i in range(number)]
                )

    def test_the_shipped_binaries_carry_no_link_time_no_symbols_and_no_build_folder(self):
        folders = {str(REPO), str(BUILD.resolve()), str(REPO / "build")}
        for artefact in ARTEFACTS:
            with self.subTest(artefact):
                data = (BUILD / artefact).read_bytes()
                for folder in folders:
                    for encoded in (folder.encode(), folder.encode("utf-16-le")):
                        self.assertNotIn(encoded, data, f"names {folder}")
                if artefact.startswith("win/"):
                    pe = struct.unpack_from("<I", data, 0x3C)[0]
                    stamp, symbols = struct.unpack_from("<II", data, pe + 4 + 4)
                    self.assertEqual((stamp, symbols), (0, 0), "a link time stamp or a symbol table")


if __name__ == "__main__":
    unittest.main()
