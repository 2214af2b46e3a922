"""The simulated script extender as a loader: it loads every DLL of Data\\SFSE\\Plugins in directory
order, reads each version record from the image before the DLL runs, refuses a plugin with the
text of the first check that fails and lists it in a message box, hands out handles and the load
interface, sends its messages, plays the game versions with the record rules of their extender and
keeps a branch pool below the image. The plugin is mostly PluginProbe.dll, a test DLL that reports
what it was given and does wrong on purpose what it is told to."""
import unittest

import scenario

H = scenario.harness()
PROBE = "PluginProbe.dll"
SEEN = {"event": "probe", "dll": "Data\\SFSE\\Plugins\\PluginProbe.dll", "function": "Seen"}
BOX_CAPTION = "Script extender: plugin loading"
RUNNING = "1.14.70.0"
OTHER = "1.14.74.0"
POOL_SIZE = 64 * 1024
OWN_STUBS = 66  # the extender's own hooks, first in the branch pool
CRASH_EXIT = 9
GARBAGE = 0xBADC0FFEE0DDF00D  # what the game's thunk leaves above a narrow result


def other(file, name=None, **probe_settings):
    """Another copy of PluginProbe.dll in the plugin folder, under its own file name, record name and
    settings."""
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
        self.assertEqual(
            result["messageBoxes"],
            [{"caption": BOX_CAPTION, "text": f"These plugins were not loaded:\n\n{file}: {reason}"}],
        )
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
            # The extender looks for the Steam name of the file, whatever the platform.
            ({}, {"platform": "store"}, "disabled, address library needs to be updated"),
            (
                {"structureIndependence": 0, "compatibleRuntimes": [OTHER]},
                {},
                "disabled, incompatible with current version of the game",
            ),
            ({"seVersionRequired": "0.2.13.1"}, {}, "disabled, requires newer script extender"),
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
        # A refused DLL never ran: the probe event's own load is its first attach. A loaded one
        # ran once, for the load; reading its record ran nothing.
        for record, loaded in [({"name": ""}, False), ({}, True)]:
            with self.subTest(record=record):
                result = probe_run(record)
                self.assertEqual(result["plugin"]["loaded"], loaded)
                self.assertEqual(seen(result)["attaches"], 1)

    def test_an_image_for_another_machine_is_refused_before_it_runs(self):
        for machine in (0xAA64, 0x14C):
            with self.subTest(machine=hex(machine)):
                self.assert_refused(
                    probe_run(events=[], plugin={"machine": machine}),
                    f"disabled, built for machine 0x{machine:X}, not AMD64",
                )

    def test_an_image_without_the_exports_or_no_image_at_all_is_refused(self):
        cases = [
            ({"renameExport": ["SFSEPlugin_Version", "SFSEPlugin_Versiom"]}, "disabled, no version data exported"),
            ({"renameExport": ["SFSEPlugin_Load", "SFSEPlugin_Loaf"]}, "disabled, no SFSEPlugin_Load exported"),
            ({"cut": 64}, "disabled, not a valid 64-bit image"),
        ]
        for plugin, reason in cases:
            with self.subTest(plugin=plugin):
                self.assert_refused(probe_run(events=[], plugin=plugin), reason)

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
                        "extenderVersion": 0x000200D0,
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
        # The real extender leaves the listeners of a plugin it unloaded: the host reports each
        # message that would call into the freed module instead of calling it.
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
                self.assertEqual(
                    [m["listeners"] for m in result["load"]["messages"] + result["events"][0]["messages"]],
                    [0, 0, 0, 0],
                )
                self.assertEqual(
                    result["messageBoxes"],
                    [
                        {
                            "caption": BOX_CAPTION,
                            "text": "These plugins were not loaded:\n\n"
                            f"{PROBE}: disabled, SFSEPlugin_Load answered false",
                        }
                    ],
                )
                self.assertEqual(len(result["faults"]), len(faults))
                for fault, message_type in zip(result["faults"], faults):
                    self.assertRegex(fault, stale.format(message_type))
                # Loaded afresh by the probe event, the DLL has seen nothing.
                self.assertEqual(seen(result)["messages"], [])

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
            result["messageBoxes"][0]["text"],
            "These plugins were not loaded:\n\n"
            "A.dll: disabled, bad version data\nB.dll: disabled, SFSEPlugin_Load answered false",
        )
        self.assertEqual(result["faults"], [])

    def test_registration_is_refused_beyond_the_count_of_plugins_loaded_so_far(self):
        # The count: the extender, the plugins loaded so far and kept, and the one loading. Two
        # failures before a plugin put its handle beyond it.
        for failures, accepted in [(0, True), (1, True), (2, False), (3, False)]:
            with self.subTest(failures=failures):
                before = [other(f"A{i}.dll", answer=False, senders=[]) for i in range(failures)]
                result = H.run(
                    {
                        "plugin": {"dll": PROBE, "file": "B.dll", "probe": {}},
                        "otherPlugins": before,
                        "events": [seen_of("B.dll")],
                    }
                )
                self.assertEqual(result["plugin"]["handle"], failures + 1)
                self.assertEqual(seen(result)["registrations"], [accepted])
                if not accepted:
                    self.assertEqual(
                        result["load"]["registrations"][0]["why"], "handle beyond the count of loaded plugins"
                    )
                self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1] if accepted else [])
                self.assertEqual(result["faults"], [])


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
        # The product's record (address 2, structure 8) is bound to its list of game versions from
        # 0.2.17 on; the extender first looks for the address library.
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
                    self.assertEqual(
                        result["messageBoxes"][0]["text"], f"These plugins were not loaded:\n\nBrevanth.dll: {reason}"
                    )
                    self.assertFalse(result["log"]["exists"])
        # AddressLibraryV2 (4) is independent there; the load interface names 0.2.18.0.
        result = probe_run({"addressIndependence": 4}, gameVersion="1.15.222.0")
        self.assertEqual(seen(result)["load"]["extenderVersion"], 0x00020120)
        self.assertEqual(seen(result)["load"]["runtimeVersion"], scenario.packed_version("1.15.222.0"))
        # An older extender on the same game keeps the older rules (a scenario's choice).
        result = H.run({"gameVersion": "1.15.222.0", "extender": {"version": "0.2.16.0"}, "events": []})
        self.assertTrue(result["plugin"]["loaded"])

    def test_a_version_without_a_host_image_cannot_be_played(self):
        with self.assertRaisesRegex(scenario.ScenarioError, "^gameVersion: no host image for 1.14.71.0"):
            H.run({"gameVersion": "1.14.71.0"})


class BranchPool(unittest.TestCase):
    def test_blocks_are_handed_out_unaligned_from_directly_below_the_image_after_the_extenders_own(self):
        result = probe_run(probe={"allocations": [3, 5, 16]}, events=[SEEN])
        base = result["start"]["imageBase"] - POOL_SIZE + OWN_STUBS
        self.assertEqual(seen(result)["blocks"], [base, base + 3, base + 8])
        self.assertEqual([a["offset"] for a in result["load"]["allocations"]], [66, 69, 74])
        self.assertEqual([a["size"] for a in result["load"]["allocations"]], [3, 5, 16])
        self.assertEqual(result["faults"], [])

    def test_writing_over_the_extenders_own_stubs_is_a_fault(self):
        result = probe_run(probe={"allocations": [8], "writeBelowBlock": True}, events=[SEEN])
        base = result["start"]["imageBase"] - POOL_SIZE
        self.assertEqual(
            result["faults"],
            [f"the extender's own hook stubs in the branch pool (0x{base:X} to 0x{base + 65:X}) were overwritten"],
        )

    def test_a_used_up_pool_ends_the_process_as_an_illegal_instruction(self):
        result = probe_run(probe={"allocations": [POOL_SIZE - OWN_STUBS - 10, 11]}, events=[SEEN])
        self.assertEqual(result["exitCode"], CRASH_EXIT)
        self.assertEqual((result["crash"]["code"], result["crash"]["module"]), ("0xC000001D", "Starfield.exe"))
        self.assertEqual(result["faults"][0], "the branch pool is used up: 11 bytes asked for")
        self.assertIs(result["load"]["completed"], False)


if __name__ == "__main__":
    unittest.main()
