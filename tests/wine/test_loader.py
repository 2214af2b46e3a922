"""The simulated script extender as a loader: it reads the version record from the image before
the DLL runs, refuses a plugin with the text of the first check that fails and lists it in a
message box, hands out handles and the load interface, sends its messages, plays both game
versions and keeps a branch pool below the image. The plugin is mostly PluginProbe.dll, a test
DLL that reports what it was given and does wrong on purpose what it is told to."""
import unittest

import scenario

H = scenario.harness()
PROBE = "PluginProbe.dll"
SEEN = {"event": "probe", "dll": "Data\\SFSE\\Plugins\\PluginProbe.dll", "function": "Seen"}
BOX_CAPTION = "Script extender: plugin loading"
RUNNING = "1.14.70.0"
OTHER = "1.14.74.0"
POOL_SIZE = 64 * 1024
CRASH_EXIT = 9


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

    def test_a_missing_file_is_reported_without_a_box(self):
        result = H.run({"plugin": {"present": False}, "events": []})
        self.assertFalse(result["plugin"]["loaded"])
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
                        "info": {"infoVersion": 1, "name": "PluginProbe", "version": 0x01000000},
                        "noSuchPlugin": None,
                    },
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
                    result["faults"], [f"register listener: plugin handle {handle} is no loaded plugin's (1 to 1)"]
                )

    def test_a_plugin_that_declines_to_load_is_unloaded_and_hears_nothing(self):
        result = probe_run(probe={"answer": False}, events=[{"event": "message", "type": 2}, SEEN])
        self.assertIs(result["load"]["result"], False)
        self.assertIs(result["load"]["unloaded"], True)
        self.assertEqual(
            [m["listeners"] for m in result["load"]["messages"] + result["events"][0]["messages"]], [0, 0, 0, 0]
        )
        self.assertEqual(
            result["messageBoxes"],
            [
                {
                    "caption": BOX_CAPTION,
                    "text": f"These plugins were not loaded:\n\n{PROBE}: disabled, SFSEPlugin_Load answered false",
                }
            ],
        )
        # Loaded afresh by the probe event, the DLL has seen nothing.
        self.assertEqual(seen(result)["messages"], [])
        self.assertEqual(result["faults"], [])


class Messages(unittest.TestCase):
    def test_what_the_extender_sends_and_with_which_data(self):
        result = probe_run(
            events=[{"event": "message", "type": 2}, {"event": "gameLoad", "save": "Quick save 7"}, SEEN]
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

    def test_the_data_load_messages_carry_the_data_handler(self):
        result = probe_run(events=[{"event": "message", "type": 2}, SEEN], loadedData=None)
        self.assertEqual([(m["type"], m["data"]) for m in seen(result)["messages"][2:]], [(2, 0), (3, 0)])

    def test_senders_match_without_case_and_a_repeated_registration_adds_nothing(self):
        result = probe_run(probe={"senders": ["sfse", "SFSE", "Sfse"]}, events=[{"event": "message", "type": 2}, SEEN])
        self.assertEqual(seen(result)["registrations"], [True, True, True])
        self.assertEqual(
            result["load"]["registrations"],
            [
                {"sender": "sfse", "accepted": True},
                {"sender": "SFSE", "accepted": True, "repeated": True},
                {"sender": "Sfse", "accepted": True, "repeated": True},
            ],
        )
        self.assertEqual([m["type"] for m in seen(result)["messages"]], [0, 1, 2, 3])
        self.assertEqual([m["listeners"] for m in result["events"][0]["messages"]], [1, 1])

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

    def test_a_version_without_a_host_image_cannot_be_played(self):
        with self.assertRaisesRegex(scenario.ScenarioError, "^gameVersion: no host image for 1.14.71.0"):
            H.run({"gameVersion": "1.14.71.0"})


class BranchPool(unittest.TestCase):
    def test_blocks_are_handed_out_unaligned_from_directly_below_the_image(self):
        result = probe_run(probe={"allocations": [3, 5, 16]}, events=[SEEN])
        base = result["start"]["imageBase"] - POOL_SIZE
        self.assertEqual(seen(result)["blocks"], [base, base + 3, base + 8])
        self.assertEqual([a["size"] for a in result["load"]["allocations"]], [3, 5, 16])

    def test_a_used_up_pool_ends_the_process_as_an_illegal_instruction(self):
        result = probe_run(probe={"allocations": [POOL_SIZE - 10, 11]}, events=[SEEN])
        self.assertEqual(result["exitCode"], CRASH_EXIT)
        self.assertEqual((result["crash"]["code"], result["crash"]["module"]), ("0xC000001D", "Starfield.exe"))
        self.assertEqual(result["faults"][0], "the branch pool is used up: 11 bytes asked for")
        self.assertIs(result["load"]["completed"], False)


if __name__ == "__main__":
    unittest.main()
