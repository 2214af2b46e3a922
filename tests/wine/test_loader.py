"""The simulated extender as a loader: version records, refusals and their boxes, handles, load
calls, messages, game and extender versions, and the branch pool. Mostly played with
PluginProbe.dll, which reports what it was given and misbehaves on request."""
import json
import unittest

import scenario
from plugin_checks import refusal_boxes

H = scenario.harness()
PROBE = "PluginProbe.dll"
SEEN = {"event": "probe", "dll": "Data\\SFSE\\Plugins\\PluginProbe.dll", "function": "Seen"}
MESSAGE_2 = {"event": "message", "type": 2}
RUNNING = "1.14.70.0"
OTHER = "1.14.74.0"
POOL_SIZE = 64 * 1024
OWN_STUBS = 66  # the extender's own hooks, taken after messages 0 and 1
CRASH_EXIT = 9
GARBAGE = 0xBADC0FFEE0DDF00D  # what the game's thunk leaves above a narrow result


def other(file, name=None, **probe_settings):
    """Another copy of PluginProbe.dll under its own file name, record name and settings."""
    return dict({"file": file, "dll": PROBE, "probe": probe_settings}, **({"record": {"name": name}} if name else {}))


def seen_of(file):
    return {"event": "probe", "dll": f"Data\\SFSE\\Plugins\\{file}", "function": "Seen"}


def probe_run(record=None, probe=None, events=(SEEN,), **fields):
    plugin = {"dll": PROBE, "file": PROBE, "probe": probe or {}}
    if record:
        plugin["record"] = record
    return H.run(dict({"plugin": dict(plugin, **fields.pop("plugin", {})), "events": list(events)}, **fields))


def seen(result):
    """What the probe's last event answered; a run that never got there fails with how it ended."""
    last = result["events"][-1]
    if not last.get("completed"):
        ended = {k: result[k] for k in ("exitCode", "timedOut", "crash", "error", "finished", "seconds")}
        raise AssertionError(
            f"the last event did not complete: {ended}, stderr: {result['stderr'][-2000:]!r}, last: {last}"
        )
    return last["result"]


class Refusals(unittest.TestCase):
    def assert_refused(self, result, reason, file=PROBE):
        self.assertFalse(result["plugin"]["loaded"])
        self.assertEqual(result["plugin"]["refusal"], reason)
        self.assertIsNone(result["load"])
        self.assertEqual(result["messageBoxes"], refusal_boxes(f"{file}: {reason}"))
        self.assertEqual((result["exitCode"], result["faults"]), (0, []))

    def assert_loaded(self, result):
        self.assertTrue(result["plugin"]["loaded"], result["plugin"])
        self.assertEqual((result["messageBoxes"], result["faults"]), ([], []))

    def test_each_check_refuses_with_its_text(self):
        cases = [
            ({"recordVersion": 0}, {}, "disabled, bad version data"),
            ({"name": ""}, {}, "disabled, no name specified"),
            ({"name": {"hex": "00" + "41" * 255}}, {}, "disabled, no name specified"),
            ({}, {"addressLibrary": {"mode": "missing"}}, "disabled, address library needs to be updated"),
            # The existence test opens the file for reading: a folder of its name does not pass.
            ({}, {"addressLibrary": {"mode": "folder"}}, "disabled, address library needs to be updated"),
            # The extender looks for the Steam name of the file, whatever the platform.
            ({}, {"platform": "store"}, "disabled, address library needs to be updated"),
            (
                {"structureIndependence": 0, "compatibleRuntimes": [OTHER]},
                {},
                "disabled, incompatible with current version of the game",
            ),
            # 1.14.70 runs extender 0.2.15 by default.
            ({"seVersionRequired": "0.2.15.1"}, {}, "disabled, requires newer script extender"),
            (
                {"seVersionRequired": "0.2.13.1"},
                {"extender": {"version": "0.2.13.0"}},
                "disabled, requires newer script extender",
            ),
            ({"seVersionRequired": 0xFFFFFFFF}, {}, "disabled, requires newer script extender"),
        ]
        for record, fields, reason in cases:
            with self.subTest(record=record, fields=fields):
                self.assert_refused(probe_run(record, events=[], **fields), reason)

    def test_the_checks_run_in_order_and_the_first_failing_one_is_named(self):
        cases = [
            ({"recordVersion": 0, "name": ""}, {}, "disabled, bad version data"),
            ({"name": "", "seVersionRequired": "1.0.0.0"}, {}, "disabled, no name specified"),
            (
                {"structureIndependence": 0, "compatibleRuntimes": []},
                {"addressLibrary": {"mode": "missing"}},
                "disabled, address library needs to be updated",
            ),
            (
                {"structureIndependence": 0, "compatibleRuntimes": [], "seVersionRequired": "1.0.0.0"},
                {},
                "disabled, incompatible with current version of the game",
            ),
        ]
        for record, fields, reason in cases:
            with self.subTest(record=record):
                self.assert_refused(probe_run(record, events=[], **fields), reason)

    def test_only_a_plugin_that_is_not_independent_needs_the_running_version_in_its_list(self):
        # Independent: (address & 3) and (structure & 9) and no breaking reserved bits.
        others = [OTHER]
        cases = [
            ({"compatibleRuntimes": others}, True),
            ({"compatibleRuntimes": others, "structureIndependence": 1}, True),
            ({"compatibleRuntimes": others, "addressIndependence": 1}, True),
            ({"compatibleRuntimes": others, "structureIndependence": 2}, False),
            ({"compatibleRuntimes": others, "structureIndependence": 0}, False),
            ({"compatibleRuntimes": others, "addressIndependence": 4}, False),
            ({"compatibleRuntimes": others, "reservedBreaking": 1}, False),
            ({"compatibleRuntimes": [OTHER, "1.2.3.4", RUNNING], "structureIndependence": 0}, True),
            ({"compatibleRuntimes": ["1.14.70.1"], "structureIndependence": 0}, False),
        ]
        for record, loads in cases:
            with self.subTest(record=record):
                result = probe_run(record, events=[])
                if loads:
                    self.assert_loaded(result)
                else:
                    self.assert_refused(result, "disabled, incompatible with current version of the game")

    def test_only_a_plugin_that_uses_the_address_library_needs_its_file(self):
        for address, loads in [(1, True), (4, True), (0, True), (2, False), (3, False)]:
            with self.subTest(addressIndependence=address):
                result = probe_run({"addressIndependence": address}, events=[], addressLibrary={"mode": "missing"})
                if loads:
                    self.assert_loaded(result)
                else:
                    self.assert_refused(result, "disabled, address library needs to be updated")

    def test_record_fields_as_read_and_the_name_cut_at_its_last_byte(self):
        result = probe_run(
            {
                "name": "N" * 256,
                "author": "Someone",
                "pluginVersion": "2.1.5.3",
                "seVersionRequired": "0.2.13.0",
                "reservedNonBreaking": 9,
            },
            events=[],
        )
        self.assert_loaded(result)
        self.assertEqual(
            result["plugin"]["record"],
            {
                "recordVersion": 1,
                "pluginVersion": "2.1.5.3",
                "name": "N" * 255,
                "author": "Someone",
                "addressIndependence": 2,
                "structureIndependence": 8,
                "compatibleRuntimes": [RUNNING, OTHER],
                "seVersionRequired": "0.2.13.0",
                "reservedNonBreaking": 9,
                "reservedBreaking": 0,
            },
        )

    def test_the_record_is_read_without_running_the_dll(self):
        # Reading the record runs nothing: a refused DLL first attaches at the probe event, a loaded
        # one at its load.
        for record, loaded in [({"name": ""}, False), ({}, True)]:
            with self.subTest(record=record):
                result = probe_run(record)
                self.assertEqual(result["plugin"]["loaded"], loaded)
                self.assertEqual(seen(result)["attaches"], 1)

    def test_an_image_the_system_cannot_load_is_refused_with_the_load_stages_text(self):
        # ERROR_BAD_EXE_FORMAT (193) for another machine or no image; a 32-bit image has its own text.
        cases = [
            ({"machine": 0x14C}, "32-bit plugins can never work"),
            ({"machine": 0xAA64}, "couldn't load plugin (error 0x000000C1)"),
            ({"cut": 64}, "couldn't load plugin (error 0x000000C1)"),
        ]
        for plugin, reason in cases:
            with self.subTest(plugin=plugin):
                self.assert_refused(probe_run(events=[], plugin=plugin), reason)

    def test_a_plugin_without_a_record_is_refused_in_the_extenders_log_only(self):
        result = probe_run(events=[], plugin={"renameExport": ["SFSEPlugin_Version", "SFSEPlugin_Versiom"]})
        self.assertEqual((result["plugin"]["refusal"], result["plugin"]["loaded"]), ("no version data", False))
        self.assertEqual(result["messageBoxes"], [])
        self.assertIn(f"\\{PROBE} refused: no version data", result["stderr"])

    def test_a_plugin_without_a_load_entry_keeps_its_handle_and_place_and_never_runs(self):
        # A.dll without SFSEPlugin_Load still counts, so B.dll's handle 2 stays within the count.
        result = H.run(
            {
                "plugin": {"dll": PROBE, "file": "B.dll", "probe": {}},
                "otherPlugins": [dict(other("A.dll", "Alpha"), renameExport=["SFSEPlugin_Load", "SFSEPlugin_Loaf"])],
                "events": [seen_of("A.dll"), seen_of("B.dll")],
            }
        )
        first = result["plugins"][0]
        self.assertEqual((first["handle"], first["loaded"], first.get("refusal")), (1, False, None))
        self.assertEqual([load["file"].rsplit("\\", 1)[1] for load in result["loads"]], ["B.dll"])
        self.assertEqual(result["messageBoxes"], [])
        # A's DllMain never ran: the probe event's load is its first attach.
        self.assertEqual(result["events"][0]["result"]["attaches"], 2)
        self.assertEqual(seen(result)["registrations"], [True])
        self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1])
        self.assertEqual(result["faults"], [])

    def test_the_product_is_refused_like_any_plugin_and_never_runs(self):
        result = H.run({"plugin": {"record": {"name": ""}}})
        self.assert_refused(result, "disabled, no name specified", file="Brevanth.dll")
        self.assertFalse(result["log"]["exists"])
        self.assertEqual(result["events"][0]["listeners"], 0)

    def test_a_missing_file_is_no_plugin_and_no_box(self):
        result = H.run({"plugin": {"present": False}, "events": []})
        self.assertEqual((result["plugin"], result["plugins"]), (None, []))
        self.assertEqual(result["messageBoxes"], [])


class LoadCall(unittest.TestCase):
    def test_the_load_interface_and_the_first_handle(self):
        for version in (RUNNING, OTHER):
            with self.subTest(gameVersion=version):
                result = probe_run(gameVersion=version)
                load = seen(result)["load"]
                self.assertEqual(
                    load,
                    {
                        # The newest release for each game: 0.2.15 on 1.14.70, 0.2.16 on 1.14.74.
                        "extenderVersion": {RUNNING: 0x000200F0, OTHER: 0x00020100}[version],
                        "runtimeVersion": scenario.packed_version(version),
                        "interfaceVersion": 1,
                        "handle": 1,
                        # The records are filled only after every load call.
                        "info": None,
                        "noSuchPlugin": None,
                    },
                )
                self.assertEqual(
                    seen(result)["infoAfterLoad"], {"infoVersion": 1, "name": "PluginProbe", "version": 0x01000000}
                )
                self.assertEqual((result["plugin"]["handle"], result["faults"]), (1, []))

    def test_a_handle_query_after_the_load_call_is_a_fault(self):
        result = probe_run(probe={"handleAfterLoad": True}, events=[])
        self.assertEqual(result["faults"], ["GetPluginHandle called outside SFSEPlugin_Load"] * 2)  # messages 0 and 1

    def test_a_handle_that_is_no_loaded_plugins_is_a_fault(self):
        for handle in (0, 2):
            with self.subTest(handle=handle):
                result = probe_run(probe={"foreignHandle": handle}, events=[])
                self.assertEqual(
                    result["faults"], [f"register listener: plugin handle {handle} is no loaded plugin's (1)"]
                )

    def test_a_plugin_that_declines_to_load_is_unloaded_and_its_listeners_stay(self):
        # The real extender keeps an unloaded plugin's listeners: the host reports each message
        # that would call into the freed module instead of calling it.
        stale = (
            r"^message {}: the listener 0x[0-9A-F]+ of plugin handle 1 lies in no loaded module "
            r"\(its plugin was unloaded\)$"
        )
        for senders, faults in [([], []), (["SFSE"], [0, 1, 2, 3])]:
            with self.subTest(senders=senders):
                result = probe_run(
                    probe={"answer": False, "senders": senders}, events=[{"event": "message", "type": 2}, SEEN]
                )
                self.assertIs(result["load"]["result"], False)
                self.assertIs(result["load"]["unloaded"], True)
                self.assertIs(result["plugin"]["loaded"], False)
                self.assertEqual(
                    [m["listeners"] for m in result["load"]["messages"] + result["events"][0]["messages"]],
                    [0, 0, 0, 0],
                )
                self.assertEqual(
                    result["messageBoxes"], refusal_boxes(f"{PROBE}: reported as incompatible during load")
                )
                self.assertEqual(len(result["faults"]), len(faults))
                for fault, message_type in zip(result["faults"], faults):
                    self.assertRegex(fault, stale.format(message_type))
                # Loaded afresh by the probe event, the DLL has seen nothing.
                self.assertEqual(seen(result)["messages"], [])

    def test_a_crash_in_the_load_call_disables_the_plugin_and_the_game_goes_on(self):
        cases = [
            # It registers no listener: the extender would keep one of a plugin it freed.
            ({"crashInLoad": True, "senders": []}, "0xC0000005", []),
            # The pool used up: the extender's illegal instruction, inside the load call.
            (
                {"allocations": [POOL_SIZE - OWN_STUBS, OWN_STUBS + 1], "senders": []},
                "0xC000001D",
                [f"the branch pool is used up: {OWN_STUBS + 1} bytes asked for"],
            ),
        ]
        for probe, code, faults in cases:
            with self.subTest(probe=probe):
                result = H.run(
                    {
                        "plugin": {"dll": PROBE, "file": "A.dll", "probe": probe},
                        "otherPlugins": [other("B.dll")],
                        "events": [{"event": "message", "type": 2}, seen_of("B.dll")],
                    }
                )
                self.assertEqual((result["exitCode"], result["crash"], result["faults"]), (0, None, faults))
                load = result["load"]
                self.assertEqual((load["result"], load["exception"], load["unloaded"]), (False, code, True))
                self.assertIs(result["plugin"]["loaded"], False)
                self.assertEqual(
                    result["messageBoxes"], refusal_boxes("A.dll: disabled, fatal error occurred while loading plugin")
                )
                # B, loaded after it, hears every message.
                self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1, 2, 3])

    def test_a_listener_that_returns_with_the_direction_flag_set_is_a_fault(self):
        result = probe_run(probe={"leaveDirectionFlagSet": True}, events=[])
        self.assertEqual(
            result["faults"], ["the messaging listener left the direction flag set"] * 2
        )  # messages 0 and 1

    def test_the_extenders_functions_run_behind_the_games_thunk(self):
        # RegisterListener answers a bool: read as 32 bits, only AL is the answer.
        result = probe_run()
        word = seen(result)["registrationWords"][0]
        self.assertEqual((word & 0xFF, word >> 8), (1, (GARBAGE & 0xFFFFFFFF) >> 8))
        self.assertEqual(result["faults"], [])


class LoadPass(unittest.TestCase):
    def test_every_dll_of_the_folder_in_order_handles_before_loads_and_messages_after_all(self):
        result = H.run(
            {
                "plugin": {"dll": PROBE, "file": "C.dll", "probe": {}},
                "otherPlugins": [
                    dict(other("A.dll"), record={"recordVersion": 0}),
                    other("B.dll", answer=False, senders=[]),
                    other("D.dll"),
                ],
                "events": [seen_of("C.dll"), seen_of("D.dll")],
            }
        )
        files = [p["file"].rsplit("\\", 1)[1] for p in result["plugins"]]
        self.assertEqual(sorted(files), ["A.dll", "B.dll", "C.dll", "D.dll"])
        # A refused by its record gets no handle; B's false answer takes it out, C and D keep theirs.
        self.assertEqual(
            [(p["file"].rsplit("\\", 1)[1], p.get("handle")) for p in result["plugins"]][1:],
            [("B.dll", 1), ("C.dll", 2), ("D.dll", 3)],
        )
        self.assertEqual(
            [(load["file"].rsplit("\\", 1)[1], load["result"]) for load in result["loads"]],
            [("B.dll", False), ("C.dll", True), ("D.dll", True)],
        )
        self.assertEqual([event["result"]["load"]["handle"] for event in result["events"]], [2, 3])
        # Messages 0 and 1 once, after the last load call, to both plugins left.
        self.assertEqual([(m["type"], m["listeners"]) for m in result["postLoad"]["messages"]], [(0, 2), (1, 2)])
        for event in result["events"]:
            self.assertEqual([m["type"] for m in event["result"]["messages"]], [0, 1])
        self.assertEqual(
            result["messageBoxes"],
            refusal_boxes("A.dll: disabled, bad version data", "B.dll: reported as incompatible during load"),
        )
        # The address library's existence test: one opening for the whole pass.
        self.assertEqual(result["postLoad"]["addressLibraryOpens"], 1)
        self.assertEqual(result["faults"], [])

    def test_registration_is_refused_beyond_the_count_of_plugins_in_the_list(self):
        # During the load calls the count is the list's size plus one: plugins before B that
        # answer false leave the list, the ones after it count.
        for before, after, accepted in [
            (0, 0, True),
            (1, 0, True),
            (2, 0, False),
            (2, 1, True),
            (3, 1, False),
            (3, 2, True),
        ]:
            with self.subTest(before=before, after=after):
                result = H.run(
                    {
                        "plugin": {"dll": PROBE, "file": "B.dll", "probe": {}},
                        "otherPlugins": [other(f"A{i}.dll", answer=False, senders=[]) for i in range(before)]
                        + [other(f"C{i}.dll", senders=[]) for i in range(after)],
                        "events": [seen_of("B.dll")],
                    }
                )
                self.assertEqual(result["plugin"]["handle"], before + 1)
                self.assertEqual(seen(result)["registrations"], [accepted])
                if not accepted:
                    self.assertEqual(
                        result["load"]["registrations"][0]["why"], "handle beyond the count of listed plugins"
                    )
                self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1] if accepted else [])
                self.assertEqual(result["faults"], [])

    def test_after_the_load_pass_the_count_is_the_lists_size(self):
        # B registers again at message 0, when no load call runs: its handle must not pass the list's size.
        for before, after, accepted in [(0, 0, True), (1, 0, False), (1, 1, True), (2, 1, False)]:
            with self.subTest(before=before, after=after):
                result = H.run(
                    {
                        "plugin": {"dll": PROBE, "file": "B.dll", "probe": {"lateSenders": ["SFSE"]}},
                        "otherPlugins": [other(f"A{i}.dll", answer=False, senders=[]) for i in range(before)]
                        + [other(f"C{i}.dll", senders=[]) for i in range(after)],
                        "events": [seen_of("B.dll")],
                    }
                )
                self.assertEqual((result["plugin"]["handle"], seen(result)["registrations"]), (before + 1, [True]))
                self.assertEqual(seen(result)["lateRegistrations"], [accepted])
                self.assertEqual(result["faults"], [])


class RefusalBoxes(unittest.TestCase):
    """The Yes/No boxes come between the load pass and messages 0 and 1; Yes ends the game, No
    (the default) lets it go on."""

    def test_the_players_answer_to_each_box(self):
        refused = {"plugin": {"record": {"name": ""}}}
        library = {"addressLibrary": {"mode": "missing"}}
        refused_line = "Brevanth.dll: disabled, no name specified"
        library_line = "Brevanth.dll: disabled, address library needs to be updated"
        cases = [
            (refused, "no", refusal_boxes(refused_line), None),
            (refused, "yes", refusal_boxes(refused_line), "refusals"),
            (library, "no", refusal_boxes(library_line), None),
            # Yes to the address library's box ends the game before the list is shown.
            (library, "yes", refusal_boxes(library_line)[:1], "address library"),
        ]
        for fields, answer, boxes, exit_box in cases:
            with self.subTest(fields=fields, answer=answer):
                result = H.run(dict(fields, extender={"boxAnswer": answer}))
                self.assertEqual(result["messageBoxes"], boxes)
                self.assertEqual((result["exitCode"], result["finished"], result["faults"]), (0, True, []))
                if exit_box:
                    self.assertIsNone(result["postLoad"])
                    self.assertFalse(result["events"][0]["started"])
                    last = [json.loads(line) for line in result.last_observations]
                    self.assertIn({"kind": "gameExit", "box": exit_box}, last)
                else:
                    self.assertEqual([m["type"] for m in result["postLoad"]["messages"]], [0, 1])
                    self.assertTrue(result["events"][0]["completed"])

    def test_an_answer_is_yes_or_no(self):
        result = H.run({"extender": {"boxAnswer": "maybe"}})
        self.assertEqual(result["exitCode"], 2)
        self.assertEqual(result["error"], 'extender.boxAnswer: "yes" or "no", not "maybe"')


class Messages(unittest.TestCase):
    def test_what_the_extender_sends_and_with_which_data(self):
        result = probe_run(
            events=[{"event": "message", "type": 2}, {"event": "gameLoad", "save": "Quick save 7"}, SEEN],
            extender={"loadGameMessages": True},
        )
        self.assertEqual(result["faults"], [])
        messages = seen(result)["messages"]
        self.assertEqual(
            [(m["type"], m["sender"], m["dataLength"]) for m in messages],
            [(0, "SFSE", 0), (1, "SFSE", 0), (2, "SFSE", 8), (3, "SFSE", 8), (6, "SFSE", 12), (7, "SFSE", 12)],
        )
        self.assertEqual([m["data"] for m in messages[:2]], [0, 0])
        self.assertNotEqual(messages[2]["data"], 0)
        self.assertEqual(messages[2]["data"], messages[3]["data"])
        self.assertEqual([m["text"] for m in messages[4:]], ["Quick save 7"] * 2)

    def test_by_default_a_game_load_sends_no_message(self):
        # The real extender never sends 6 and 7; extender.loadGameMessages keeps them for tests.
        result = probe_run(events=[{"event": "message", "type": 2}, {"event": "gameLoad"}, SEEN])
        self.assertEqual(result["events"][1]["messages"], [])
        self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1, 2, 3])

    def test_the_data_load_messages_carry_the_data_handler(self):
        result = probe_run(events=[{"event": "message", "type": 2}, SEEN], loadedData=None)
        self.assertEqual([(m["type"], m["data"]) for m in seen(result)["messages"][2:]], [(2, 0), (3, 0)])

    def test_senders_match_without_case_and_a_repeated_registration_adds_nothing(self):
        result = probe_run(probe={"senders": ["sfse", "SFSE", "Sfse"]}, events=[{"event": "message", "type": 2}, SEEN])
        self.assertEqual(seen(result)["registrations"], [True, True, True])
        self.assertEqual(
            result["load"]["registrations"],
            [
                {"handle": 1, "sender": "sfse", "accepted": True},
                {"handle": 1, "sender": "SFSE", "accepted": True, "repeated": True},
                {"handle": 1, "sender": "Sfse", "accepted": True, "repeated": True},
            ],
        )
        self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1, 2, 3])
        self.assertEqual([m["listeners"] for m in result["events"][0]["messages"]], [1, 1])

    def test_a_sender_must_name_a_loaded_plugin_and_null_means_every_other_plugin(self):
        result = H.run(
            {
                "plugin": {"dll": PROBE, "file": "B.dll", "probe": {"senders": ["Beta", None, "gamma"]}},
                "otherPlugins": [other("A.dll", "Alpha", senders=[]), other("C.dll", "Gamma", senders=[])],
                "events": [
                    *({"event": "message", "type": 5, "sender": sender} for sender in ("Alpha", "Beta", "Gamma")),
                    seen_of("B.dll"),
                ],
            }
        )
        self.assertEqual(seen(result)["registrations"], [False, True, True])
        registrations = result["load"]["registrations"]
        self.assertEqual(registrations[0]["why"], "no such sender")
        # Null: every plugin in the list but the caller itself, and not the extender ("SFSE").
        self.assertEqual(registrations[1]["senders"], ["Alpha", "Gamma"])
        self.assertIs(registrations[2]["repeated"], True)
        # Messages 0 and 1 come from "SFSE": none reaches it; a plugin's messages do, once each.
        self.assertEqual([(m["type"], m["sender"]) for m in seen(result)["messages"]], [(5, "Alpha"), (5, "Gamma")])
        self.assertEqual(result["faults"], [])

    def test_the_product_hears_every_message_and_starts_once(self):
        result = H.run(dict(scenario.load_example("crew-member")))
        self.assertEqual([(m["type"], m["listeners"]) for m in result["load"]["messages"]], [(0, 1), (1, 1)])
        self.assertEqual([(m["type"], m["dataLength"]) for m in result["events"][0]["messages"]], [(2, 8), (3, 8)])
        self.assertEqual(scenario.log_texts(result, "HandleOnPostDataLoad"), ["kPostDataLoad"])
        self.assertEqual(result["faults"], [])


class GameVersions(unittest.TestCase):
    def test_the_crew_member_switches_the_model_on_both_versions(self):
        setups = {}
        for version in (RUNNING, OTHER):
            with self.subTest(gameVersion=version):
                result = H.run(dict(scenario.load_example("crew-member"), gameVersion=version))
                self.assertEqual((result["exitCode"], result["faults"], result["error"]), (0, [], None))
                self.assertEqual(result["start"]["gameVersion"], version)
                self.assertEqual(
                    result["start"]["addressLibrary"]["file"], f"versionlib-{version.replace('.', '-')}.bin"
                )
                setup = result["events"][-1]
                self.assertEqual(setup["npcBase"], 0x5A1D0)
                self.assertIn("AnimFaceArchetypeNeutral", setup["menuActorKeywords"])
                setups[version] = {k: setup[k] for k in ("npcBase", "results", "menuActorKeywords", "menuActorArmour")}
        self.assertEqual(setups[RUNNING], setups[OTHER])

    def test_the_extender_checks_against_the_running_version(self):
        record = {"structureIndependence": 0, "compatibleRuntimes": [RUNNING]}
        self.assertTrue(probe_run(record, events=[])["plugin"]["loaded"])
        self.assertEqual(
            probe_run(record, events=[], gameVersion=OTHER)["plugin"]["refusal"],
            "disabled, incompatible with current version of the game",
        )

    def test_the_1_15_games_come_with_extender_0_2_18_and_its_record_rules(self):
        # From 0.2.17 the product's record (address 2, structure 8) is bound to its version list;
        # the address library is checked first.
        for version in ("1.15.216.0", "1.15.222.0"):
            library = f"versionlib-{version.rsplit('.', 1)[0].replace('.', '-')}-0.bin"
            cases = [
                ({"addressLibrary": {"mode": "missing"}}, "disabled, address library needs to be updated"),
                ({}, "disabled, incompatible with current version of the game"),
            ]
            for fields, reason in cases:
                with self.subTest(gameVersion=version, fields=fields):
                    result = H.run(dict({"gameVersion": version, "events": []}, **fields))
                    self.assertEqual(result["plugin"]["refusal"], reason)
                    self.assertEqual(result["start"]["addressLibrary"]["file"], library)
                    self.assertEqual(result["messageBoxes"], refusal_boxes(f"Brevanth.dll: {reason}"))
                    self.assertFalse(result["log"]["exists"])
        # AddressLibraryV2 (4) is independent there; the load interface names 0.2.18.0.
        result = probe_run({"addressIndependence": 4}, gameVersion="1.15.222.0")
        self.assertEqual(seen(result)["load"]["extenderVersion"], 0x00020120)
        self.assertEqual(seen(result)["load"]["runtimeVersion"], scenario.packed_version("1.15.222.0"))

    def test_the_loader_runs_only_the_extender_made_for_the_game(self):
        cases = [
            (RUNNING, "0.2.13.0", True),
            (RUNNING, "0.2.15.0", True),
            (RUNNING, "0.2.16.0", False),
            (OTHER, "0.2.15.0", False),
            ("1.15.216.0", "0.2.17.0", True),
            ("1.15.216.0", "0.2.18.0", False),
            ("1.15.222.0", "0.2.16.0", False),
        ]
        for game, extender, runs in cases:
            with self.subTest(game=game, extender=extender):
                # AddressLibraryV2 (4): independent from 0.2.17 on, bound to its list before.
                result = probe_run({"addressIndependence": 4}, gameVersion=game, extender={"version": extender})
                if runs:
                    self.assertEqual(seen(result)["load"]["extenderVersion"], scenario.packed_version(extender))
                else:
                    self.assertEqual(result["exitCode"], 2)
                    self.assertRegex(
                        result["error"], f"^extender.version: the loader never runs extender {extender} on game {game}"
                    )
                    self.assertEqual(result["plugins"], [])

    def test_a_version_without_a_host_image_cannot_be_played(self):
        with self.assertRaisesRegex(scenario.ScenarioError, "^gameVersion: no host image for 1.14.71.0"):
            H.run({"gameVersion": "1.14.71.0"})


class BranchPool(unittest.TestCase):
    def test_blocks_are_handed_out_unaligned_from_directly_below_the_image_the_extenders_own_after_the_loads(self):
        # The extender takes its own 66 bytes after messages 0 and 1: load-call blocks come before
        # them, message-2 blocks (the product's) after.
        result = probe_run(probe={"allocations": [3, 5, 16], "dataLoadAllocations": [4]}, events=[MESSAGE_2, SEEN])
        base = result["start"]["imageBase"] - POOL_SIZE
        self.assertEqual(seen(result)["blocks"], [base, base + 3, base + 8, base + 24 + OWN_STUBS])
        self.assertEqual([a["offset"] for a in result["load"]["allocations"]], [0, 3, 8])
        self.assertEqual([a["size"] for a in result["load"]["allocations"]], [3, 5, 16])
        self.assertEqual([a["offset"] for a in result["events"][0]["extender"]["allocations"]], [24 + OWN_STUBS])
        self.assertEqual(result["faults"], [])

    def test_writing_over_the_extenders_own_stubs_is_a_fault(self):
        result = probe_run(probe={"dataLoadAllocations": [8], "writeBelowBlock": True}, events=[MESSAGE_2, SEEN])
        base = result["start"]["imageBase"] - POOL_SIZE
        self.assertEqual(
            result["faults"],
            [f"the extender's own hook stubs in the branch pool (0x{base:X} to 0x{base + 65:X}) were overwritten"],
        )

    def test_the_local_pool_and_the_extenders_own_stubs_are_not_the_plugins(self):
        cases = [
            ({"localPool": True}, "the plugin asked for the local pool, which it does not use"),
            (
                {"dataLoadAllocations": [8], "callBelowBlock": OWN_STUBS},
                "an extender hook stub in the branch pool was run",
            ),
        ]
        for probe, fault in cases:
            with self.subTest(probe=probe):
                result = probe_run(probe=probe, events=[MESSAGE_2, SEEN])
                self.assertEqual((result["exitCode"], result["faults"]), (0, [fault]))
                self.assertEqual(seen(result).get("localBlock", 0), 0)

    def test_a_used_up_pool_ends_the_process_as_an_illegal_instruction(self):
        result = probe_run(probe={"dataLoadAllocations": [POOL_SIZE - OWN_STUBS - 10, 11]}, events=[MESSAGE_2, SEEN])
        self.assertEqual(result["exitCode"], CRASH_EXIT)
        self.assertEqual((result["crash"]["code"], result["crash"]["module"]), ("0xC000001D", "Starfield.exe"))
        self.assertEqual(result["faults"][0], "the branch pool is used up: 11 bytes asked for")
        self.assertIs(result["events"][0]["completed"], False)


if __name__ == "__main__":
    unittest.main()
