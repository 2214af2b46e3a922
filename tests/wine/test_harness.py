"""The harness against hostile scenarios and failed runs: names that would lead out of the prefix
are refused with nothing outside it touched, every value the harness uses is checked in one walk
(and a field no scenario holds by the host itself), what a run reads afterwards is bounded, a
failed run explains itself and keeps its game folder, a test process ends its prefix's Wine
server, and a program Wine ended before it ran is started again."""
import io
import json
import os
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
    """Every file and folder under root with its bytes and modification time."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = Path(folder) / name
            found[str(path)] = (path.stat().st_mtime_ns, None if path.is_dir() else path.read_bytes())
    return found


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
            ]
            before = snapshot(root)
            for bad, field in cases:
                with self.subTest(bad):
                    status, out, err = run_cli(bad, "--prefix", str(prefix))
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(f": {field}: ", err)
                    self.assertEqual(snapshot(root), before)


class Values(unittest.TestCase):
    """What check_fields refuses, by the path of the value and why; through run-scenario each is
    one line and exit status 2 (RunScenarioRefusals in test_scripts.py shows the line)."""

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
    """The host knows every field a scenario may hold and refuses an unknown one itself, by its
    path, with exit code 2: played straight, without run_scenario, and through run-scenario."""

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

    def test_through_run_scenario_the_refusal_is_the_result_error_and_exit_2(self):
        cases = [
            ({"actors": [{"inDialog": True}]}, "unknown field actors[0].inDialog"),
            ({"events": [{"event": "wiat"}]}, "events[0].event: 'wiat' is no event; the events are message, "),
            ({"events": [{"event": "wait", "ms": 2**40}]}, "events[0].ms: 1099511627776 is out of range"),
        ]
        for bad, message in cases:
            with self.subTest(message):
                status, out, err = run_cli(bad, "--prefix", str(H.prefix.root))
                self.assertEqual(status, 2, err)
                result = json.loads(out)
                self.assertTrue(result["error"].startswith(message), result["error"])
                self.assertEqual((result["exitCode"], result["start"]), (2, None))


class Reading(unittest.TestCase):
    def test_a_long_log_keeps_its_first_and_last_lines_whole(self):
        played = {"events": [{"event": "message", "type": 2}, {"event": "gameLoad"}] * 3}
        assert_clean(self, H.run(played))
        limit = 1200
        with mock.patch.dict(scenario.READ_LIMITS, log=limit, observations=4000):
            result = H.run(played)
        # The lines kept are whole lines of the file: its first and its last.
        raw = result["log"]["raw"]
        every = H.prefix.log_path().read_bytes().decode().split("\r\n")[:-1]
        self.assertLessEqual(len("\r\n".join(raw).encode()), limit)
        self.assertLess(len(raw), len(every))
        self.assertTrue(any(raw == every[:h] + every[len(every) - len(raw) + h :] for h in range(1, len(raw))))
        self.assertEqual(result["cut"]["log"], len("\r\n".join(every).encode()) - len("\r\n".join(raw).encode()))
        # The observations keep the start and the end of the run; the events cut out show as not
        # completed.
        self.assertGreater(result["cut"]["observations"], 0)
        self.assertIsNotNone(result["start"])
        self.assertTrue(result["finished"])

    def test_a_flooding_run_killed_at_its_timeout_reads_a_bounded_result(self):
        # Set-ups without end, logging on: the log grows until the run is killed. The start-up
        # alone writes more than the kilobyte of log the result may hold here.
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
        """Runs a test (of its own) that plays the scenario and then checks it; answers the
        runner's report and the test's kept folder."""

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

    def test_only_a_program_that_ended_silently_with_exit_code_1_is_started_again(self):
        # Each start of the program adds a line to starts.txt, which is no output of the run.
        cases = [
            ("exit 1", 1, scenario.Prefix.START_ATTEMPTS),
            ("echo ran & exit 1", 1, 1),
            ("exit 2", 2, 1),
            ("exit 0", 0, 1),
        ]
        H.prefix.ensure()
        for command, exit_code, starts in cases:
            with self.subTest(command), tempfile.TemporaryDirectory(dir=H.prefix.root) as folder:
                done = H.prefix.run(["cmd", "/c", f"echo start>>starts.txt & {command}"], cwd=folder)
                self.assertEqual(done.returncode, exit_code)
                self.assertEqual((Path(folder) / "starts.txt").read_text().split(), ["start"] * starts)

    def test_a_host_that_wine_ended_before_it_ran_is_started_again(self):
        import scenario.run as played

        real, starts = played._play, []

        def play(game, prefix, timeout):
            starts.append(game)
            if len(starts) > 1:
                return real(game, prefix, timeout)
            # As Wine ends a process before it runs: exit code 1, no observation file, no output.
            for name in (played.STDOUT, played.STDERR):
                (game / name).write_bytes(b"")
            return 1, False, 0.008

        with mock.patch.object(played, "_play", play):
            result = H.run({"events": []})
        self.assertEqual((len(starts), result["restarts"], result["exitCode"]), (2, 1, 0))
        self.assertIn("started again 1 time(s)", scenario.explain(result))


if __name__ == "__main__":
    unittest.main()
