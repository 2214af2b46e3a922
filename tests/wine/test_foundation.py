"""The plugin's load and start-up under the simulated extender: the log file, the load interface's
fault switches, the fatal stop's box, and the refusal of an incompatible plugin."""
import re
import unittest

import scenario
from plugin_checks import assert_clean
from scenario import PLAYER, PLAYER_BASE

H = scenario.harness()
# The fields of a line as the harness takes it apart: its time to the microsecond, the logger's
# name, the levels the plugin writes at.
LOG_TIME = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}")
LOG_LEVELS = {"info", "warning", "error", "critical"}
OUT_OF_DATE = "interface definition is out of date"


def messages(result, level=None):
    return [line["message"] for line in result["log"]["lines"] if level is None or line["level"] == level]


class Load(unittest.TestCase):
    def test_clean_load_asks_every_interface_and_registers_for_sfse(self):
        result = H.run({"events": []})
        self.assertEqual(result["exitCode"], 0)
        self.assertTrue(result["plugin"]["loaded"])
        self.assertIs(result["load"]["result"], True)
        self.assertEqual(result["load"]["queries"], [1, 2, 3, 4])
        self.assertEqual(result["load"]["registrations"], [{"handle": 1, "sender": "SFSE", "accepted": True}])
        # The log is set up (truncated) at load, and the load itself writes nothing at info level.
        self.assertTrue(result["log"]["exists"])
        self.assertEqual(result["log"]["raw"], [])
        self.assertIsNone(result["messageBox"])
        self.assertEqual(result["faults"], [])

    def test_post_data_load_starts_with_its_line_in_the_log_format(self):
        result = H.run({})
        first = result["log"]["lines"][0]
        self.assertEqual(
            (first["level"], first["file"], first["message"]),
            ("info", "Main.cpp", "[HandleOnPostDataLoad] kPostDataLoad"),
        )
        self.assertGreater(first["line"], 0)
        for line in result["log"]["lines"]:
            self.assertIsNotNone(LOG_TIME.fullmatch(line["time"] or ""), line)
            self.assertEqual(line["logger"], "SFSE", line)
            self.assertIn(line["level"], LOG_LEVELS, line)
            self.assertTrue(line["file"], line)
        self.assertEqual(result["events"][0]["listeners"], 1)
        self.assertEqual(result["exitCode"], 0)

    def test_messages_of_other_types_are_ignored_without_a_line(self):
        others = [0, 1, 3, 4, 5, 8, 0xFFFFFFFF]
        events = [{"event": "message", "type": t} for t in others] + [{"event": "message", "type": 2}]
        result = H.run({"events": events})
        for event in result["events"][:-1]:
            self.assertEqual(event["listeners"], 1, event)
            self.assertFalse(event["sites"]["0x1B"]["hooked"], event)
            self.assertEqual(event["calls"], {}, event)
        # Nothing was written before the post-data-load message, which still works afterwards.
        self.assertEqual(messages(result)[0], "[HandleOnPostDataLoad] kPostDataLoad")
        self.assertEqual(messages(result).count("[HandleOnPostDataLoad] kPostDataLoad"), 1)

    def test_second_run_leaves_only_its_own_lines(self):
        first = H.run({"extender": {"versions": {"task": 2}}, "events": []})
        self.assertIn(OUT_OF_DATE, messages(first))
        second = H.run({}, keep_log=True)
        self.assertNotIn(OUT_OF_DATE, messages(second))
        self.assertEqual(messages(second).count("[HandleOnPostDataLoad] kPostDataLoad"), 1)


class LoadInterfaceFaults(unittest.TestCase):
    def test_an_interface_newer_than_known_warns_and_the_load_goes_on(self):
        cases = [
            ({"messaging": 2}, 1),
            ({"trampoline": 2}, 1),
            ({"menu": 3}, 1),
            ({"task": 2}, 1),
            ({"messaging": 2, "task": 7}, 2),
            ({"menu": 2}, 0),
            ({"messaging": 0, "trampoline": 1}, 0),  # known or older: no warning
        ]
        for versions, warnings in cases:
            with self.subTest(versions=versions):
                result = H.run({"extender": {"versions": versions}})
                self.assertEqual(messages(result, "warning"), [OUT_OF_DATE] * warnings)
                self.assertIs(result["load"]["result"], True)
                self.assertIn("[HandleOnPostDataLoad] kPostDataLoad", messages(result))

    def test_refused_listener_logs_and_load_still_answers_true(self):
        result = H.run({"extender": {"refuseListener": True}})
        self.assertIs(result["load"]["result"], True)
        self.assertEqual(
            result["load"]["registrations"],
            [{"handle": 1, "sender": "SFSE", "accepted": False, "why": "refuseListener"}],
        )
        self.assertEqual(messages(result, "error"), ["Failed to register messaging listener for SFSE"])
        self.assertEqual(result["events"][0]["listeners"], 0)
        self.assertFalse(
            any(site["hooked"] for name, site in result["events"][0]["sites"].items() if name.startswith("0x"))
        )
        self.assertEqual(result["exitCode"], 0)

    def test_missing_messaging_interface_leaves_the_game_untouched(self):
        result = H.run({"extender": {"noMessaging": True}})
        self.assertIs(result["load"]["result"], True)
        self.assertEqual(result["load"]["registrations"], [])
        self.assertEqual(result["events"][0]["listeners"], 0)
        self.assertEqual(result["exitCode"], 0)

    def test_hooks_reach_the_plugin_through_the_extender_block_or_its_own(self):
        cases = [
            # The extender's own hooks took the first 66 bytes of the pool.
            ({}, "branchPool", [{"handle": 1, "size": 256, "granted": True, "offset": 66}]),
            ({"nullBlock": True}, "own", [{"handle": 1, "size": 256, "granted": False}]),
            ({"noTrampoline": True}, "own", []),
        ]
        for switches, block, allocations in cases:
            with self.subTest(switches=switches):
                event = H.run({"extender": switches})["events"][0]
                self.assertEqual(event["extender"]["allocations"], allocations)
                for offset in ["0x1B", "0xC7", "0xE9"]:
                    self.assertEqual(
                        event["sites"][offset],
                        {"hooked": True, "opcode": 0xE8, "block": block, "module": "Brevanth.dll"},
                    )
                self.assertTrue(event["sites"]["twinUntouched"])


class Stops(unittest.TestCase):
    def test_null_load_interface_is_fatal_with_the_dll_file_name_as_caption(self):
        for file in ["Brevanth.dll", "Other Name.dll"]:
            with self.subTest(file=file):
                result = H.run({"plugin": {"file": file}, "extender": {"nullLoadInterface": True}})
                self.assertEqual(result["exitCode"], 1)
                self.assertEqual(result["messageBox"]["caption"], file)
                self.assertRegex(result["messageBox"]["text"], r"^SFSE\\API\.cpp\(\d+\): interface is null$")
                self.assertIs(result["load"]["completed"], False)
                self.assertFalse(result["events"][0]["started"])
                self.assertFalse(result["finished"])

    def test_show_error_and_exit_leaves_normally_with_the_interrupted_event_on_record(self):
        result = H.run({"missingForms": ["0x2705E4"]})
        self.assertEqual(result["exitCode"], 0)
        self.assertEqual(
            result["messageBox"],
            {"caption": "Brevanth - SFSE Plugin by Oskelind v3.0", "text": "ERROR: LoadStaticVariables()"},
        )
        # The exit handlers still wrote the final report; the event never finished.
        self.assertTrue(result["finished"])
        event = result["events"][0]
        self.assertEqual((event["started"], event["completed"]), (True, False))
        self.assertEqual(event["formLookups"], [0x25E194, 0x347D, 0x2705E4])


class Loader(unittest.TestCase):
    # The loader's every check is played in test_loader.py; these are the product's own rows.
    def test_incompatible_plugin_record_is_refused(self):
        incompatible = "disabled, incompatible with current version of the game"
        cases = [
            ({"recordVersion": 0}, "disabled, bad version data"),
            # The runtime list counts only for a plugin that is not version-independent.
            ({"structureIndependence": 0, "compatibleRuntimes": ["1.14.74.0"]}, incompatible),
            ({"structureIndependence": 0, "compatibleRuntimes": []}, incompatible),
            ({"structureIndependence": 0, "compatibleRuntimes": ["1.14.70.1"]}, incompatible),
        ]
        for record, reason in cases:
            with self.subTest(record=record):
                result = H.run({"plugin": {"record": record}})
                self.assertFalse(result["plugin"]["loaded"])
                self.assertEqual(result["plugin"]["refusal"], reason)
                self.assertIn("refused", result["stderr"])
                self.assertIsNone(result["load"])
                self.assertFalse(result["log"]["exists"])
                self.assertEqual(result["events"][0]["listeners"], 0)
                self.assertEqual(result["exitCode"], 0)

    def test_runtime_listed_anywhere_before_the_first_zero_is_accepted(self):
        runtimes = ["1.14.74.0", "1.2.3.4", "1.14.70.0"]
        result = H.run(
            {"plugin": {"record": {"structureIndependence": 0, "compatibleRuntimes": runtimes}}, "events": []}
        )
        self.assertTrue(result["plugin"]["loaded"])
        self.assertEqual(result["plugin"]["record"]["compatibleRuntimes"], runtimes)

    def test_any_record_version_but_0_is_read(self):
        result = H.run({"plugin": {"record": {"recordVersion": 2}}, "events": []})
        self.assertTrue(result["plugin"]["loaded"])
        self.assertEqual(result["plugin"]["record"]["recordVersion"], 2)

    def test_missing_plugin_file_is_no_plugin_and_not_fatal(self):
        # The extender loads what its folder holds: without the file it sees no plugin at all.
        result = H.run({"plugin": {"present": False}})
        self.assertEqual((result["plugin"], result["plugins"], result["load"]), (None, [], None))
        self.assertEqual((result["exitCode"], result["messageBoxes"]), (0, []))


class SharedScenarios(unittest.TestCase):
    def test_demo_switches_the_model_to_the_crew_member(self):
        result = H.run(scenario.load_example("demo"))
        assert_clean(self, result)
        setup = result["events"][1]
        self.assertEqual(setup["npcBase"], 0x5A1D0)
        self.assertEqual(setup["results"], {"npcBase": 0x5A1D0, "animations": 1, "armour": 3})
        self.assertEqual(
            [(c["actor"], c["value"]) for c in setup["callees"]["armour"]], [(0x5A1D1, 0x0123456789ABCDEF)]
        )
        self.assertEqual(setup["menuActorArmour"], ["Field Suit Mk1", "Field Helmet Mk1", "Field Pack Mk1"])
        self.assertEqual(setup["menuActorKeywords"], ["ActorTypeHuman", "AnimFaceArchetypeNeutral"])
        # The twin was not asked for, and was never hooked.
        self.assertNotIn("twin", setup)
        self.assertTrue(setup["sites"]["twinUntouched"])

    def test_shared_examples_play_cleanly(self):
        expected_base = {
            "crew-member": 0x5A1D0,
            "two-candidates": 0x20003,
            "player-alone": PLAYER_BASE,
            "menu-closed": PLAYER_BASE,
        }
        for name, base in expected_base.items():
            with self.subTest(name=name):
                result = H.run(scenario.load_example(name))
                assert_clean(self, result)
                self.assertEqual(result["events"][-1]["npcBase"], base)

    def test_twin_runs_the_same_set_up_without_the_hooks(self):
        result = H.run(
            dict(
                scenario.load_example("crew-member"),
                events=[{"event": "message", "type": 2}, {"event": "modelSetup", "count": 20, "twin": True}],
            )
        )
        assert_clean(self, result)
        setup = result["events"][1]
        self.assertEqual((setup["count"], setup["npcBase"], setup["twin"]["npcBase"]), (20, 0x5A1D0, PLAYER_BASE))
        self.assertEqual(setup["twin"]["callees"]["armour"][0]["actor"], PLAYER)
        # Unhooked, the model keeps the face the game's animation start gave.
        self.assertEqual(
            setup["twin"]["menuActorKeywords"],
            ["AnimFaceArchetypePlayer", "PlayerKeyword", "ActorTypeHuman", "AnimFaceArchetypeMenu"],
        )
        self.assertGreater(setup["twin"]["elapsedNs"], 0)


class Probes(unittest.TestCase):
    def test_probe_answers_and_failures(self):
        events = [
            {"event": "probe", "dll": "steam_api64.dll", "function": "SimSteamIdentity", "argument": "x"},
            {"event": "probe", "dll": "NoSuchProbe.dll", "function": "F", "argument": ""},
            {"event": "probe", "dll": "steam_api64.dll", "function": "NoSuchFunction", "argument": ""},
        ]
        first, missing_dll, missing_function = H.run({"events": events})["events"]
        self.assertEqual((first["result"], first["text"]), ({"module": "steam_api64"}, '{"module": "steam_api64"}'))
        self.assertIn("cannot load NoSuchProbe.dll", missing_dll["error"])
        self.assertIn("exports no NoSuchFunction", missing_function["error"])


class Harness(unittest.TestCase):
    def test_hung_run_is_killed_and_the_prefix_stays_usable(self):
        result = H.run({"events": [{"event": "message", "type": 2}, {"event": "wait", "ms": 600000}]}, timeout=5)
        self.assertTrue(result["timedOut"])
        self.assertIsNone(result["exitCode"])
        self.assertTrue(result["events"][0]["completed"])
        self.assertEqual((result["events"][1]["started"], result["events"][1]["completed"]), (True, False))
        self.assertLess(result["seconds"], 30)
        self.assertEqual(H.run({"events": []})["exitCode"], 0)

    def test_unplayable_scenario_is_reported_with_exit_code_2(self):
        result = H.run({"actors": [{"base": "0x123456"}]})
        self.assertEqual(result["exitCode"], 2)
        self.assertIn("0x123456", result["error"])

    def test_observation_lines_end_at_newline_only(self):
        # A probe's answer names the game folder, and the host writes its characters as they are:
        # U+0085, U+2028 and U+2029 inside the observation line do not end it.
        folder = "game\u0085\u2028\u2029"
        result = H.run(
            {
                "gameFolder": folder,
                "plugin": {"present": False},
                "events": [{"event": "probe", "dll": "TrampolineProbe.dll", "function": "ModuleInfo"}],
            }
        )
        self.assertEqual(result["exitCode"], 0)
        self.assertTrue(result["events"][0]["completed"])
        self.assertIn("\\" + folder + "\\Starfield.exe", result["events"][0]["result"]["filename"])


if __name__ == "__main__":
    unittest.main()
