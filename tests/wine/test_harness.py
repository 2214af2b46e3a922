"""The harness against hostile scenarios and failed runs: nothing outside the prefix is touched,
values are checked in one walk, reads are bounded, failures explain themselves, Wine servers end,
and a program Wine ended before it ran is started again."""
import contextlib
import hashlib
import io
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from unittest import mock

import scenario
from plugin_checks import assert_clean

H = scenario.harness()
SCRIPTS = scenario.REPO / "scripts"
LOGGING_ON = "[Settings]\nbLogging=1\n"


def snapshot(root):
    """Every entry under root: a link by its target (never followed), a folder by its time, a file
    by its time and digest, anything else by its kind, never opened (dosdevices/com1 is a serial
    port)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = Path(folder) / name
            mode = path.lstat().st_mode
            if stat.S_ISLNK(mode):
                found[str(path)] = ("link", os.readlink(path))
            elif stat.S_ISDIR(mode):
                found[str(path)] = ("folder", path.lstat().st_mtime_ns)
            elif stat.S_ISREG(mode):
                found[str(path)] = ("file", path.lstat().st_mtime_ns, hashlib.sha256(path.read_bytes()).hexdigest())
            else:
                found[str(path)] = ("other", stat.S_IFMT(mode))
    return found


def changed(before, after, shown=10):
    """The first paths two snapshots differ in (added, removed or changed), for a short failure."""
    return sorted(path for path in before.keys() | after.keys() if before.get(path) != after.get(path))[:shown]


@contextlib.contextmanager
def deadline(seconds):
    """Fails the block, with a TimeoutError, when it is still running after that many seconds."""

    def expired(*_):
        raise TimeoutError(f"still running after {seconds} s")

    previous = signal.signal(signal.SIGALRM, expired)
    signal.alarm(seconds)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def run_cli(played, *options):
    """run-scenario on the scenario: exit status, stdout, stderr."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "scenario.json"
        path.write_text(json.dumps(played))
        done = subprocess.run(
            [str(SCRIPTS / "run-scenario"), str(path), *options], capture_output=True, text=True, timeout=120
        )
    return done.returncode, done.stdout, done.stderr


class Names(unittest.TestCase):
    def test_a_name_that_leads_out_of_the_prefix_is_refused_and_nothing_is_touched(self):
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            outside = root / "outside"
            (outside / "folder").mkdir(parents=True)
            (outside / "folder" / "sentinel.txt").write_text("keep me")
            prefix = root / "prefix"
            prefix.mkdir()
            (prefix / "sentinel.txt").write_text("keep me too")
            target = outside / "folder" / "sentinel.txt"
            windows_target = "Z:" + str(target).replace("/", "\\")
            cases = [
                ({"gameFolder": str(outside / "folder")}, "gameFolder"),
                ({"gameFolder": ""}, "gameFolder"),
                ({"gameFolder": ".."}, "gameFolder"),
                ({"gameFolder": "."}, "gameFolder"),
                ({"gameFolder": "pfx"}, "gameFolder"),
                ({"gameFolder": "game/../.."}, "gameFolder"),
                ({"plugin": {"file": str(target)}}, "plugin.file"),
                ({"plugin": {"file": "../../../../../outside/folder/sentinel.txt"}}, "plugin.file"),
                ({"plugin": {"file": "..\\..\\..\\..\\..\\outside\\folder\\sentinel.txt"}}, "plugin.file"),
                ({"plugin": {"file": "x\0.dll"}}, "plugin.file"),
                ({"plugin": {"dll": str(target)}}, "plugin.dll"),
                ({"addressLibrary": {"fileName": windows_target}}, "addressLibrary.fileName"),
                ({"addressLibrary": {"fileName": ".. \\.. \\sentinel.txt"}}, "addressLibrary.fileName"),
                ({"events": [{"event": "probe", "dll": windows_target, "function": "F"}]}, "events[0].dll"),
                # Names Windows reads as another folder or a device; the prefix's own folders in
                # another letter case.
                ({"gameFolder": "game."}, "gameFolder"),
                ({"gameFolder": "game "}, "gameFolder"),
                ({"gameFolder": "HOME"}, "gameFolder"),
                ({"gameFolder": "Pfx"}, "gameFolder"),
                ({"gameFolder": "CON"}, "gameFolder"),
                ({"gameFolder": "nul.txt"}, "gameFolder"),
                ({"gameFolder": "Com1 .tar.gz"}, "gameFolder"),
                ({"gameFolder": "lpt\u00b9"}, "gameFolder"),
                ({"plugin": {"file": "sub.\\Brevanth.dll"}}, "plugin.file"),
                ({"addressLibrary": {"fileName": "aux.bin"}}, "addressLibrary.fileName"),
                ({"events": [{"event": "probe", "dll": "ConOut$", "function": "F"}]}, "events[0].dll"),
            ]
            before = snapshot(root)
            for bad, field in cases:
                with self.subTest(bad):
                    status, out, err = run_cli(bad, "--prefix", str(prefix))
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(f": {field}: ", err)
                    self.assertEqual(changed(before, snapshot(root)), [])


class OnlyWhatItMade(unittest.TestCase):
    """The harness removes only a folder it made and marked; any other is refused and kept."""

    def test_a_game_folder_the_harness_did_not_make_is_refused_and_kept(self):
        root = H.prefix.ensure().root
        cases = {
            "precious": {"keep.txt": "keep me"},
            # Another prefix, as build/scratch would hold beside this one.
            "other-prefix": {".harness-prefix": "", ".ready": "", "pfx/system.reg": "keep me"},
            "a-file": None,
        }
        for name, files in cases.items():
            with self.subTest(name):
                place = root / name
                self.addCleanup(shutil.rmtree if files else os.unlink, place)
                if files is None:
                    place.write_text("keep me")
                for file, text in (files or {}).items():
                    (place / file).parent.mkdir(parents=True, exist_ok=True)
                    (place / file).write_text(text)
                before = snapshot(root / name) if files else place.read_text()
                with self.assertRaises(scenario.ScenarioError) as raised:
                    H.run({"gameFolder": name, "events": []})
                self.assertIn(f"gameFolder: {name!r} is a folder the harness did not make", str(raised.exception))
                self.assertEqual(snapshot(root / name) if files else place.read_text(), before)

    def test_a_prefix_folder_the_harness_did_not_make_is_refused_and_kept(self):
        with tempfile.TemporaryDirectory(dir=H.prefix.root.parent) as folder:
            file = Path(folder) / "keep.txt"
            file.write_text("keep me")
            before = snapshot(folder)
            for prefix, refusal in [
                (folder, f"{folder} is not empty and no prefix the harness made: it is left as it is"),
                (file, f"{file} is no folder for a prefix"),
            ]:
                with self.subTest(prefix=prefix):
                    status, out, err = run_cli({"events": []}, "--prefix", str(prefix))
                    self.assertEqual((status, out, len(err.splitlines())), (2, "", 1), err)
                    self.assertIn(refusal, err)
                    self.assertEqual(changed(before, snapshot(folder)), [])


class Links(unittest.TestCase):
    """A prefix where a folder written to leads out through a link is refused before anything is
    written; a sentinel folder outside stays unchanged."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(dir=H.prefix.root.parent)
        cls.prefix = scenario.Prefix(Path(cls.folder.name) / "prefix").ensure()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.stop()
        cls.folder.cleanup()

    @contextlib.contextmanager
    def linked(self, place, target):
        """place replaced by a link to target in the block, then restored."""
        aside = place.with_name(place.name + ".aside")
        if os.path.lexists(place):
            place.rename(aside)
        place.symlink_to(target)
        try:
            yield
        finally:
            place.unlink()
            if os.path.lexists(aside):
                aside.rename(place)

    def test_a_link_out_of_the_prefix_is_refused_and_nothing_outside_changes(self):
        prefix = self.prefix
        log = prefix.log_path()
        documents = log.parents[4]
        home_logs = prefix.home / log.parent.relative_to(documents)
        home_logs.mkdir(parents=True, exist_ok=True)
        (home_logs / log.name).write_text("the last run's log")
        sentinel = Path(self.folder.name) / "sentinel"
        (sentinel / "empty").mkdir(parents=True)
        (sentinel / "keep.txt").write_text("keep me")
        sentinel_logs = sentinel / home_logs.relative_to(prefix.home)
        sentinel_logs.mkdir(parents=True)
        (sentinel_logs / log.name).write_text("an old log to keep")
        cases = [
            ("home", prefix.home, sentinel, {}),
            ("Documents", documents, sentinel, {}),
            ("Logs", home_logs, sentinel_logs, {}),
            ("the log, kept for the plugin", home_logs / log.name, sentinel_logs / log.name, {"keep_log": True}),
            ("pfx", prefix.wineprefix, sentinel / "empty", {}),
            ("drive C:", prefix.wineprefix / "dosdevices" / "c:", sentinel / "empty", {}),
            ("failed", prefix.root / "failed", sentinel / "empty", {}),
            ("the game folder", prefix.game, sentinel / "empty", {}),
        ]
        played = {"ini": LOGGING_ON, "events": [{"event": "message", "type": 2}]}
        before = snapshot(sentinel)
        for name, place, target, options in cases:
            with self.subTest(name), self.linked(place, target):
                refusal = None
                try:
                    scenario.run_scenario(played, prefix, timeout=20, **options)
                except scenario.ScenarioError as e:
                    refusal = str(e)
                self.assertEqual(changed(before, snapshot(sentinel)), [])
                self.assertIn(f" is a link to {os.path.realpath(target)}, outside it", refusal or "(played)")
        # Wine's own links (Documents to HOME) are allowed.
        result = scenario.run_scenario(played, prefix)
        assert_clean(self, result)
        self.assertTrue(result["log"]["exists"])

    def test_a_prefix_an_older_harness_prepared_is_prepared_anew(self):
        # An empty .ready, no mark, and a game folder without one.
        root = self.prefix.root
        (root / ".ready").write_text("")
        (root / ".harness-prefix").unlink()
        shutil.rmtree(root / "game", ignore_errors=True)
        (root / "game").mkdir()
        (root / "game" / "old.txt").write_text("an older harness's run")
        assert_clean(self, scenario.run_scenario({"events": []}, self.prefix))
        self.assertTrue((root / ".harness-prefix").is_file())
        self.assertTrue((root / "game" / ".harness-game").is_file())
        self.assertFalse((root / "game" / "old.txt").exists())


class Snapshots(unittest.TestCase):
    def test_a_snapshot_records_links_by_their_target_and_opens_only_regular_files(self):
        with tempfile.TemporaryDirectory() as root:
            root = Path(root)
            inside, outside = root / "inside", root / "outside"
            inside.mkdir()
            outside.mkdir()
            (outside / "file.txt").write_text("outside")
            (inside / "file.txt").write_text("inside")
            os.mkfifo(inside / "fifo")  # no writer: opening it blocks
            links = {
                "to-fifo": "fifo",
                "to-zero": "/dev/zero",
                "outside": str(outside),
                "dangling": "no",
                "loop": "loop",
            }
            for name, target in links.items():
                (inside / name).symlink_to(target)
            with deadline(30):
                taken = snapshot(inside)
            kinds = {Path(path).name: entry[0] for path, entry in taken.items()}
            self.assertEqual(kinds, {"file.txt": "file", "fifo": "other", **{name: "link" for name in links}})
            self.assertEqual({Path(p).name: e[1] for p, e in taken.items() if e[0] == "link"}, links)
            # What a link leads to is no part of it; where it leads is.
            (outside / "file.txt").write_text("changed")
            self.assertEqual(snapshot(inside), taken)
            (inside / "outside").unlink()
            (inside / "outside").symlink_to(root)
            self.assertNotEqual(snapshot(inside), taken)


class Disk(unittest.TestCase):
    def test_the_host_images_tests_copy_carry_no_debug_information(self):
        import pefile

        images = sorted(H.win.glob("SimHost*.exe"))
        self.assertGreaterEqual(len(images), 1)
        for image in images:
            with self.subTest(image.name):
                pe = pefile.PE(str(image), fast_load=True)
                names = [section.Name.rstrip(b"\0").decode() for section in pe.sections]
                pe.close()
                # Long section names (".debug_info") stand as "/n", an offset into the string table.
                self.assertEqual([n for n in names if n.startswith((".debug", "/"))], [], names)
        # The debug information is beside the first, for a debugger.
        sections = subprocess.run(
            ["x86_64-w64-mingw32-objdump", "-h", str(H.win / "SimHost.exe.debug")], capture_output=True, text=True
        )
        self.assertIn(" .debug_info ", sections.stdout, sections.stderr)

    def test_a_prefix_copy_shares_wines_own_files_with_its_template(self):
        if not os.environ.get("BREVANTH_PREFIX_TEMPLATE"):
            self.skipTest("this prefix is no copy (BREVANTH_PREFIX_TEMPLATE is not set)")
        pfx = H.prefix.ensure().wineprefix
        # Only what Wine writes in place is the copy's own: registry, users' folders, profile files.
        own = [
            (Path(folder) / name).relative_to(pfx).as_posix()
            for folder, _, files in os.walk(pfx)  # links (dosdevices/z: to /) are not followed
            for name in files
            if os.lstat(Path(folder) / name).st_nlink == 1 and not os.path.islink(Path(folder) / name)
        ]
        self.assertGreater(len(own), 0)
        shared = [p for p in own if p.startswith("drive_c/") and not p.startswith("drive_c/users/")]
        self.assertEqual([p for p in shared if not p.endswith(".ini")], [])


class Values(unittest.TestCase):
    """What check_fields refuses, by the value's path and why (one line and exit status 2 through
    run-scenario, see test_scripts.py)."""

    def test_each_value_of_the_wrong_kind_is_named(self):
        deep = {"plugin": {"probe": {"x": []}}}
        nested = deep["plugin"]["probe"]["x"]
        for _ in range(150):
            nested.append([])
            nested = nested[0]
        cases = [
            ({"plugin": "x"}, "plugin: an object, not a text"),
            ({"addressLibrary": "x"}, "addressLibrary: an object, not a text"),
            ({"events": "abc"}, "events: a list, not a text"),
            ({"events": [5]}, "events[0]: an event is an object, not a number"),
            ({"gameFolder": 5}, "gameFolder: a file name is a text, not a number"),
            ({"gameFolder": "game."}, "gameFolder: 'game.': every part of a name is a plain name, not empty and not"),
            ({"plugin": {"file": "x\\Con .txt"}}, "plugin.file: 'x\\\\Con .txt': Con is a device in every Windows"),
            ({"gameFolder": "HOME"}, "gameFolder: 'HOME': the game folder is one plain name beside the prefix's own"),
            ({"ini": 5}, "ini: a text or null, not a number"),
            ({"ini": "[Settings]\ud800"}, "ini: holds a lone surrogate (U+D800)"),
            ({"plugin": {"record": {"recordVersion": "1"}}}, "plugin.record.recordVersion: a whole number, not a text"),
            ({"plugin": {"record": {"reservedBreaking": -1}}}, "plugin.record.reservedBreaking: -1 is out of range"),
            ({"plugin": {"record": {"addressIndependence": 2**32}}}, "plugin.record.addressIndependence: 4294967296"),
            ({"plugin": {"record": {"recordVersion": True}}}, "plugin.record.recordVersion: a whole number, not true"),
            ({"plugin": {"record": {"pluginVersion": "1.2.x"}}}, "plugin.record.pluginVersion: '1.2.x' is no version"),
            ({"plugin": {"record": {"seVersionRequired": "1.256"}}}, "plugin.record.seVersionRequired: '1.256': 256"),
            ({"plugin": {"record": {"compatibleRuntimes": ["1.14.70.0"] * 17}}}, "17 versions, more than"),
            ({"plugin": {"record": {"name": {"hex": "4g"}}}}, "plugin.record.name.hex: '4g' is no hexadecimal"),
            ({"plugin": {"record": {"author": 7}}}, 'plugin.record.author: a text, or {"hex": "…"}'),
            ({"plugin": {"renameExport": ["SFSEPlugin_Load", "X"]}}, "plugin.renameExport: "),
            ({"plugin": {"machine": 0x10000}}, "plugin.machine: 65536 is out of range (0 to 65535)"),
            ({"plugin": {"present": "no"}}, "plugin.present: true or false, not a text"),
            ({"gameVersion": "../SimHost"}, "gameVersion: '../SimHost' is no version"),
            ({"actors": [{"position": [float("nan"), 0, 0]}]}, "actors[0].position[0]: nan is no number JSON"),
            ({"menuModel": {"value": float("inf")}}, "menuModel.value: inf is no number JSON can hold"),
            (deep, "nested deeper than 100 levels"),
        ]
        for bad, message in cases:
            with self.subTest(message):
                with self.assertRaises(scenario.ScenarioError) as raised:
                    scenario.check_fields(bad)
                self.assertIn(message, str(raised.exception))

    def test_bare_values_the_host_reads_stay_allowed(self):
        scenario.check_fields(
            {
                "ui": {"menus": [None, {"takeAll": False, "variables": {"root1.x": 3}}]},
                "actors": [{"referenceName": "Sam"}],
                "player": None,
                "plugin": {"file": "sub\\Other Name.dll", "record": {"name": {"hex": "41"}, "pluginVersion": 3}},
                "otherPlugins": [{"file": "CONSOLE\\COM10.dll"}, {"file": " .hidden\\nul-free.dll"}],
                "gameFolder": "ゲーム\u2028",
            }
        )

    def test_what_the_artefacts_lack_is_refused_before_wine_starts(self):
        with tempfile.TemporaryDirectory() as prefix:
            cases = [
                ({"gameVersion": "1.14.71.0"}, "gameVersion: no host image for 1.14.71.0"),
                ({"plugin": {"dll": "NoSuch.dll"}}, "plugin.dll: NoSuch.dll is not in"),
                ({"plugin": {"renameExport": ["SFSEPlugin_Laod", "SFSEPlugin_Lxod"]}}, "exports no SFSEPlugin_Laod"),
                ({"plugin": {"dll": "SimHost.exe", "record": {"recordVersion": 1}}}, "exports no SFSEPlugin_Version"),
            ]
            for bad, message in cases:
                with self.subTest(message):
                    status, out, err = run_cli(bad, "--prefix", prefix)
                    self.assertEqual((status, out, len(err.splitlines())), (2, "", 1), err)
                    self.assertIn(message, err)
            self.assertEqual(os.listdir(prefix), [], "the prefix was made for a scenario that cannot be played")


class HostRefusals(unittest.TestCase):
    """The host itself refuses an unknown field by its path with exit code 2, played straight and
    through run-scenario; played straight, it also checks what the harness always provides."""

    def test_the_host_itself_refuses_an_unknown_field(self):
        H.prefix.ensure()
        with tempfile.TemporaryDirectory(dir=H.prefix.root) as game:
            game = Path(game)
            os.link(H.win / "SimHost.exe", game / "Starfield.exe")
            (game / "scenario.json").write_text(json.dumps({"actors": [{"inDialog": True}]}))
            done = H.prefix.run(["Starfield.exe", "scenario.json", "observations.jsonl"], cwd=game)
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertIn(b"SimHost: unknown field actors[0].inDialog", done.stderr)
            lines = [json.loads(line) for line in (game / "observations.jsonl").read_text().splitlines()]
            self.assertEqual(lines, [{"kind": "error", "text": "unknown field actors[0].inDialog"}])

    def test_steam_without_its_dll_next_to_the_game_is_a_fault(self):
        # The harness always places the DLL on Steam: the host played straight, with and without it.
        H.prefix.ensure()
        for present, faults in [(True, []), (False, ["the Steam platform needs steam_api64.dll next to the game"])]:
            with self.subTest(present=present), tempfile.TemporaryDirectory(dir=H.prefix.root) as game:
                game = Path(game)
                os.link(H.win / "SimHost.exe", game / "Starfield.exe")
                if present:
                    os.link(H.win / "steam_api64.dll", game / "steam_api64.dll")
                (game / "scenario.json").write_text(json.dumps({"events": []}))
                done = H.prefix.run(["Starfield.exe", "scenario.json", "observations.jsonl"], cwd=game)
                self.assertEqual(done.returncode, 0, done.stderr)
                lines = [json.loads(line) for line in (game / "observations.jsonl").read_text().splitlines()]
                self.assertEqual((lines[-1]["kind"], lines[-1]["faults"]), ("end", faults))

    def test_null_call_sites_are_the_default(self):
        # Null is every object's default: no site written, the set-up as the game's own.
        status, out, err = run_cli({"menuModel": {"sites": None}}, "--prefix", str(H.prefix.root))
        result = json.loads(out)
        self.assertEqual((status, result["exitCode"], result["error"]), (0, 0, None), err)

    def test_through_run_scenario_the_refusal_is_the_result_error_and_exit_2(self):
        # The call sites are read once the address library is written: those refusals follow the start.
        cases = [
            ({"actors": [{"inDialog": True}]}, "unknown field actors[0].inDialog", False),
            ({"events": [{"event": "wiat"}]}, "events[0].event: 'wiat' is no event; the events are message, ", False),
            ({"events": [{"event": "wait", "ms": 2**40}]}, "events[0].ms: 1099511627776 is out of range", False),
            ({"platform": "xbox"}, 'the platform is "steam" or "store"', False),
            ({"menuModel": {"sites": {"0x1C": "nop"}}}, "menuModel.sites: no call site 0x1C", True),
            ({"menuModel": {"sites": {"0x1B": "hop"}}}, 'menuModel.sites: unknown mode "hop"', True),
        ]
        for bad, message, started in cases:
            with self.subTest(message):
                status, out, err = run_cli(bad, "--prefix", str(H.prefix.root))
                self.assertEqual(status, 2, err)
                result = json.loads(out)
                self.assertTrue(result["error"].startswith(message), result["error"])
                self.assertEqual((result["exitCode"], result["start"] is not None), (2, started))


class Reading(unittest.TestCase):
    def test_a_long_log_keeps_its_first_and_last_lines_whole(self):
        played = {"events": [{"event": "message", "type": 2}, {"event": "gameLoad"}] * 3}
        assert_clean(self, H.run(played))
        limit = 1200
        with mock.patch.dict(scenario.READ_LIMITS, log=limit, observations=4000):
            result = H.run(played)
        # The lines kept are whole lines: the file's first and last.
        raw = result["log"]["raw"]
        every = H.prefix.log_path().read_bytes().decode().split("\r\n")[:-1]
        self.assertLessEqual(len("\r\n".join(raw).encode()), limit)
        self.assertLess(len(raw), len(every))
        self.assertTrue(any(raw == every[:h] + every[len(every) - len(raw) + h :] for h in range(1, len(raw))))
        self.assertEqual(result["cut"]["log"], len("\r\n".join(every).encode()) - len("\r\n".join(raw).encode()))
        # The observations keep the run's start and end; events cut out show as not completed.
        self.assertGreater(result["cut"]["observations"], 0)
        self.assertIsNotNone(result["start"])
        self.assertTrue(result["finished"])

    def test_a_flooding_run_killed_at_its_timeout_reads_a_bounded_result(self):
        # Endless set-ups with logging on: the log grows until the kill. The start-up alone
        # writes more than the kilobyte the result may hold here.
        flood = [{"event": "message", "type": 2}, {"event": "modelSetup", "count": 10**9}]
        started = time.monotonic()
        with mock.patch.dict(scenario.READ_LIMITS, log=1024):
            result = H.run(dict(scenario.load_example("crew-member"), ini=LOGGING_ON, events=flood), timeout=20)
        self.assertLess(time.monotonic() - started, 80)
        self.assertTrue(result["timedOut"])
        self.assertTrue(result["events"][1]["started"])
        self.assertGreater(result["cut"]["log"], 0)
        self.assertLess(len(json.dumps(result)), 1 << 20)


class FailedRuns(unittest.TestCase):
    def play_failing_test(self, played, check):
        """Runs a test of its own that plays the scenario and checks it; answers the runner's
        report and the kept folder."""

        class Played(unittest.TestCase):
            def test_run(self):
                check(self, H.run(played))

        stream = io.StringIO()
        unittest.TextTestRunner(stream=stream, verbosity=0).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(Played)
        )
        return stream.getvalue(), H._kept(Played("test_run"))

    def test_a_failure_after_a_run_explains_it_and_keeps_its_game_folder_until_the_test_runs_again(self):
        played = {"events": [{"event": "message", "type": 2}]}

        def wrong(test, result):
            test.assertEqual(result["exitCode"], 1)

        report, kept = self.play_failing_test(played, wrong)
        self.assertIn("AssertionError: 0 != 1", report)
        self.assertIn("The run: exit code 0, finished: True", report)
        self.assertIn(f"its game folder: {kept / '0'}", report)
        self.assertIn("stdout: ", report)
        self.assertIn("stderr: ", report)
        last = report.split("the host's last observations:\n")[1].split("\n\n")[0].splitlines()
        self.assertEqual(len(last), scenario.LAST_OBSERVATIONS, last)
        self.assertIn('"kind":"end"', last[-1])
        for name in [
            "scenario.json",
            "observations.jsonl",
            "stdout.txt",
            "Starfield.exe",
            scenario.DISPLAY_NAME + ".log",
        ]:
            self.assertTrue((kept / "0" / name).is_file(), name)
        # The next run of the same test drops what the last one kept.
        report, kept = self.play_failing_test(played, lambda test, result: None)
        self.assertNotIn("FAIL", report)
        self.assertFalse(kept.exists())

    def test_each_failed_subtest_keeps_its_own_run(self):
        def two_failures(test, result):
            for name in ["a", "b"]:
                with test.subTest(name):
                    test.assertEqual(H.run({"events": [], "ini": f"; {name}\n"})["exitCode"], 1)

        report, kept = self.play_failing_test({"events": []}, two_failures)
        self.assertEqual(report.count("The run: exit code 0"), 2)
        self.assertEqual(sorted(os.listdir(kept)), ["0", "1"])
        self.assertEqual([(kept / n / "Data/SFSE/Plugins/Brevanth.ini").read_text() for n in "01"], ["; a\n", "; b\n"])

    def test_assert_clean_explains_the_run_it_was_given(self):
        fatal = H.run({"extender": {"nullLoadInterface": True}})
        H.run({"events": []})
        with self.assertRaises(AssertionError) as raised:
            assert_clean(self, fatal)
        notes = "\n".join(raised.exception.__notes__)
        self.assertIn("The run: exit code 1, finished: False", notes)
        self.assertIn('"kind":"box"', notes)


class WineServer(unittest.TestCase):
    def test_a_test_process_ends_its_prefix_wine_server(self):
        with tempfile.TemporaryDirectory(dir=H.prefix.root.parent) as scratch:
            code = "import scenario; assert scenario.harness().run({'events': []})['exitCode'] == 0"
            env = dict(os.environ, BREVANTH_SCRATCH=scratch)
            done = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=300)
            self.assertEqual(done.returncode, 0, done.stderr)
            # "wineserver -k" fails when that prefix has no server left to end.
            prefix = scenario.Prefix(scratch)
            left = subprocess.run(["wineserver", "-k"], env=prefix.env(), capture_output=True, timeout=60)
            self.assertNotEqual(left.returncode, 0, "the prefix's Wine server outlived its test process")

    def test_only_a_program_that_ended_silently_and_soon_with_exit_code_1_is_started_again(self):
        # Each start adds a line to starts.txt, which is no output of the run. With a bound of
        # 0 s, every run took longer than a start Wine ends.
        bound = scenario.Prefix.NEVER_STARTED_SECONDS
        cases = [
            ("exit 1", bound, 1, scenario.Prefix.START_ATTEMPTS),
            ("exit 1", 0.0, 1, 1),
            ("echo ran & exit 1", bound, 1, 1),
            ("exit 2", bound, 2, 1),
            ("exit 0", bound, 0, 1),
        ]
        H.prefix.ensure()
        for command, seconds, exit_code, starts in cases:
            with self.subTest(command, bound=seconds), tempfile.TemporaryDirectory(dir=H.prefix.root) as folder:
                with mock.patch.object(scenario.Prefix, "NEVER_STARTED_SECONDS", seconds):
                    done = H.prefix.run(["cmd", "/c", f"echo start>>starts.txt & {command}"], cwd=folder)
                self.assertEqual(done.returncode, exit_code)
                self.assertEqual((Path(folder) / "starts.txt").read_text().split(), ["start"] * starts)

    def test_a_host_that_wine_ended_before_it_ran_is_started_again_but_not_one_that_ran(self):
        import scenario.run as played

        # A silent first start with exit code 1: within milliseconds Wine ended it before it ran;
        # after 17 s it ran.
        cases = [(0.008, 2, 1, 0), (17.0, 1, 0, 1)]
        for seconds, started, restarts, exit_code in cases:
            with self.subTest(seconds=seconds):
                real, starts = played._play, []

                def play(game, prefix, timeout):
                    starts.append(game)
                    if len(starts) > 1:
                        return real(game, prefix, timeout)
                    for name in (played.STDOUT, played.STDERR):
                        (game / name).write_bytes(b"")
                    return 1, False, seconds

                with mock.patch.object(played, "_play", play):
                    result = H.run({"events": []})
                self.assertEqual((len(starts), result["restarts"], result["exitCode"]), (started, restarts, exit_code))
                self.assertEqual("started again 1 time(s)" in scenario.explain(result), restarts == 1)

    def test_wines_own_exit_fault_after_the_host_ended_counts_as_the_hosts_exit(self):
        import scenario.run as played

        fault = "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `i < nloaded' failed!"
        # Wine's Linux side failing in its exit (code 127, glibc's line) counts as the host's exit
        # only after the host's own end report.
        cases = [
            ("after the end report", True, fault, 0, fault),
            ("a 127 without that line", True, "something else", 127, None),
            ("before the host ended", False, fault, 127, None),
        ]
        for name, ended, stderr, exit_code, noted in cases:
            with self.subTest(name):
                real = played._play

                def play(game, prefix, timeout):
                    real(game, prefix, timeout)
                    observations = game / played.OBSERVATIONS
                    lines = observations.read_text().splitlines()
                    if not ended:
                        lines = [line for line in lines if json.loads(line)["kind"] != "end"]
                    observations.write_text("".join(line + "\n" for line in lines))
                    (game / played.STDERR).write_text(stderr + "\n")
                    return 127, False, 0.5

                with mock.patch.object(played, "_play", play):
                    result = H.run({"events": []})
                self.assertEqual((result["exitCode"], result["linuxExitFault"]), (exit_code, noted))
                self.assertEqual("failed in its exit" in scenario.explain(result), noted is not None)


if __name__ == "__main__":
    unittest.main()
