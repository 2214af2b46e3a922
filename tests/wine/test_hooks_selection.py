"""Hook 1, the menu model selection, end to end: the menu and take-all gate, candidates by distance,
and the dialogue-target test under the switches, by exact log lines and what the callees received."""
import unittest

import hook_world as hw
from plugin_checks import ADDR, assert_clean, assert_lines

EXIT_A = ("IsTESNPC", "error", "exiting | IsMenuOpen")
EXIT_B = ("IsTESNPC", "info", "exiting | IsTakeAllButonVisible")
EXIT_C = ("IsTESNPC", "error", "exiting | thePlayerActorBase is nullptr")
EXIT_D = ("IsTESNPC", "error", "exiting | HighActors.size == 0")
EXIT_E = ("IsTESNPC", "error", "exiting | PlayerDialogueTarget is nullptr")
EXIT_F = ("IsTESNPC", "error", "exiting | PlayerDialogueTargetActorBase is nullptr")


def gfx(line):
    return ("GetAS3VariableAsString", "error", line)


def container(take_all=True, **fields):
    return {"ui": {"menus": [dict({"name": "ContainerMenu", "takeAll": take_all}, **fields)]}}


class MenuGate(unittest.TestCase):
    """Only an open container menu showing its take-all button lets the hook go on."""

    def test_closed_menu_hidden_button_or_switch_off_leave_the_players_model(self):
        cases = [
            ("another menu open", {"ui": {"menus": [{"name": "InventoryMenu"}]}}, [EXIT_A]),
            ("no menu open", {"ui": {"menus": [None]}}, [EXIT_A]),
            ("take-all text False", container({"type": "string", "value": "False"}), [EXIT_B]),
            ("take-all Boolean false", container(False), [EXIT_B]),
            ("take-all Boolean byte 2", container({"type": "bool", "value": 2}), [EXIT_B]),
            ("take-all text true", container("true"), [EXIT_B]),
            ("take-all text with a blank", container("True "), [EXIT_B]),
            ("take-all integer 1", container(1), [EXIT_B]),
            ("take-all number 1", container(1.0), [EXIT_B]),
            ("take-all empty text", container(""), [gfx("returning empty string"), EXIT_B]),
            ("take-all an object", container({"type": "object"}), [gfx("returning empty string"), EXIT_B]),
            ("take-all missing", container(None), [gfx("bVarFound is false"), EXIT_B]),
            (
                "menu without movie root",
                container(True, root=False),
                [
                    ("GetMenuRoot", "error", f"theMenu.root couldn't be found for IMenu at address: {ADDR}"),
                    gfx(f"menuRoot is nullptr for IMenu at address: {ADDR}"),
                    EXIT_B,
                ],
            ),
            (
                "the last container menu hides take-all",
                {"ui": {"menus": [{"name": "ContainerMenu"}, {"name": "ContainerMenu", "takeAll": False}]}},
                [EXIT_B],
            ),
            ("switch off, menu open", {"ini": hw.ini(switch=0)}, [EXIT_B]),
            ("switch off, menu closed", {"ini": hw.ini(switch=0), "ui": {"menus": []}}, [EXIT_A]),
        ]
        for label, fields, lines in cases:
            with self.subTest(label):
                result = hw.run(hw.world(**fields))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), lines + hw.invalid(1))
                event = hw.setup(result)
                self.assertEqual(hw.model(event), hw.unswitched_model())
                calls = event["calls"]
                # The menu is always asked first, through a fixed string that is given back.
                self.assertEqual(
                    [calls.get(k) for k in ("makeFixedString", "menuOpen", "releaseFixedString")], [1, 1, 1]
                )
                # No candidate is collected; with the switch off the movie is not even read.
                self.assertEqual(event["handleLookups"], [])
                if "switch off" in label:
                    self.assertNotIn("getVariable", calls)

    def test_take_all_values_that_read_as_true_let_the_switch_happen(self):
        for take_all in [
            True,
            {"type": "bool", "value": 1},
            "True",
            {"type": "string", "value": "True", "managed": True},
            {"type": "wstring", "value": "True"},
        ]:
            with self.subTest(take_all=take_all):
                result = hw.run(hw.world(**container(take_all)))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC))
                self.assertEqual(hw.model(hw.setup(result)), hw.CREW_MODEL)

    def test_null_npc_base_is_handed_on_as_null(self):
        result = hw.run(hw.world(events=[{"event": "message", "type": 2}, {"event": "modelSetup", "playerBase": None}]))
        assert_clean(self, result)
        assert_lines(self, hw.hook_lines(result), [EXIT_C] + hw.invalid(1))
        event = hw.setup(result)
        self.assertEqual((hw.model(event)["npcBase"], event["results"]["npcBase"]), ([None], None))
        self.assertEqual(event["handleLookups"], [])


class Candidates(unittest.TestCase):
    """Handles above 1 are looked up, each reference is given back at once, and only actor
    references other than the player's own are candidates."""

    def test_candidate_collection(self):
        not_an_actor = hw.actor(0x1000B, "Statue", [3, 0, 0], inDialogue=True, formType=0x3D)
        elsewhere = dict(hw.CREW, inHighProcess=False)
        cases = [
            # label, scenario fields, handles looked up, lines
            (
                "player alone",
                {"actors": [], "player": hw.player(inHighProcess=True), "processRegistry": {"rawHandles": [0, 1]}},
                [0x100],
                [EXIT_D],
            ),
            (
                "handles of nothing",
                {"actors": [], "processRegistry": {"rawHandles": [0, 1, 99999, 2, 1]}},
                [99999, 2],
                [EXIT_D],
            ),
            ("no process registry", {"processRegistry": None}, [], [EXIT_D]),
            ("empty process registry", {"actors": []}, [], [EXIT_D]),
            ("a reference that is no actor", {"actors": [not_an_actor]}, [0x101], [EXIT_D]),
            ("the crew member not in high process", {"actors": [elsewhere]}, [], [EXIT_D]),
            (
                "zeros and ones around the crew member",
                {"processRegistry": {"rawHandles": [0, 1, 0, 1]}},
                [0x101],
                hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC),
            ),
            (
                "the player beside the crew member",
                {"player": hw.player(inHighProcess=True)},
                [0x100, 0x101],
                hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC),
            ),
        ]
        for label, fields, lookups, lines in cases:
            with self.subTest(label):
                result = hw.run(hw.world(**fields))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), lines + (hw.invalid(1) if lines == [EXIT_D] else []))
                event = hw.setup(result)
                self.assertEqual(event["handleLookups"], lookups)
                found = event["calls"].get("releaseRef", 0)
                self.assertEqual(result["outstanding"]["references"]["lookedUp"], found)
                self.assertEqual(hw.model(event), hw.unswitched_model() if lines == [EXIT_D] else hw.CREW_MODEL)


class Walk(unittest.TestCase):
    """The candidates are tested nearest first, and the walk stops at the target."""

    def test_nearest_suitable_actor_is_selected_and_the_farther_never_asked(self):
        cases = [
            # player position, farther (listed first), nearer
            ([0, 0, 0], [0, 10, 0], [0, 0, 3]),
            ([0, 0, 0], [2, 2, 2], [0, 0, 3.4]),  # 3.46 against 3.4: all three axes count
            ([100, -50, 7], [100, -50, 9], [101, -49, 8]),  # 2.0 against 1.73, from where the player stands
        ]
        for player_at, far_at, near_at in cases:
            with self.subTest(far=far_at, near=near_at):
                far = hw.actor(0x1000A, "Far Hand", far_at, inDialogue=True, crew=True, armour=["Far Suit"])
                near = hw.actor(
                    0x10003, "Near Hand", near_at, inDialogue=True, crew=True, armour=["Near Suit", "Near Helmet"]
                )
                result = hw.run(hw.world([far, near], player=hw.player(position=player_at)))
                assert_clean(self, result)
                near_desc = hw.ref_desc(0x10003, "Near Hand")
                assert_lines(self, hw.hook_lines(result), hw.switched(near_desc, hw.form_desc(0x10002, "Near Hand")))
                event = hw.setup(result)
                self.assertEqual(hw.model(event), hw.switched_model(0x10003, 0x10002, near["armour"]))
                self.assertEqual((event["calls"]["distance"], event["calls"]["inDialogue"]), (1, 1))
                self.assertFalse(any("0001000A" in text for _, _, text in hw.hook_lines(result)))

    def test_candidate_not_in_dialogue_is_skipped_for_the_next(self):
        busy = hw.actor(0x10003, "Busy Hand", [3, 0, 0], crew=True)
        for dialogue in [True, 2]:  # the game's condition may write any non-zero value
            with self.subTest(inDialogue=dialogue):
                talker = hw.actor(0x10005, "Talker", [0, 5, 0], inDialogue=dialogue, armour=["Talker Suit"])
                result = hw.run(hw.world([talker, busy]))
                assert_clean(self, result)
                talker_desc = hw.ref_desc(0x10005, "Talker")
                assert_lines(
                    self,
                    hw.hook_lines(result),
                    hw.switched(
                        talker_desc, hw.form_desc(0x10004, "Talker"), skipped=[(hw.ref_desc(0x10003, "Busy Hand"), 5)]
                    ),
                )
                self.assertEqual(hw.model(hw.setup(result)), hw.switched_model(0x10005, 0x10004, ["Talker Suit"]))

    def test_distance_of_25_passes_and_anything_beyond_fails(self):
        cases = [
            ([0, 0, 0], [25, 0, 0], 0),
            ([0, 0, 0], [15, 20, 0], 0),
            ([100, 100, 100], [125, 100, 100], 0),
            ([0, 0, 0], [25.5, 0, 0], 4),
            ([0, 0, 0], [0, 0, -25.5], 4),
            ([0, 0, 0], [15, 20, 0.5], 4),
        ]
        for player_at, position, reason in cases:
            with self.subTest(player=player_at, position=position):
                result = hw.run(hw.world([dict(hw.CREW, position=position)], player=hw.player(position=player_at)))
                assert_clean(self, result)
                if reason == 0:
                    assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC))
                    self.assertEqual(hw.model(hw.setup(result)), hw.CREW_MODEL)
                else:
                    assert_lines(self, hw.hook_lines(result), [hw.select(hw.CREW_DESC, 4), EXIT_E] + hw.invalid(1))
                    self.assertEqual(hw.model(hw.setup(result)), hw.unswitched_model())
                    self.assertNotIn("inDialogue", hw.setup(result)["calls"])

    def test_a_distance_that_is_not_a_finite_number_fails(self):
        cases = [
            ([0, 0, 0], ["nan", 0, 0]),
            ([0, 0, 0], [0, "-inf", 0]),
            (["inf", 0, 0], ["inf", 0, 0]),  # both at infinity: the distance is NaN
        ]
        for player_at, position in cases:
            with self.subTest(player=player_at, position=position):
                result = hw.run(hw.world([dict(hw.CREW, position=position)], player=hw.player(position=player_at)))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), [hw.select(hw.CREW_DESC, 4), EXIT_E] + hw.invalid(1))
                self.assertEqual(hw.model(hw.setup(result)), hw.unswitched_model())
                self.assertNotIn("inDialogue", hw.setup(result)["calls"])

    def test_candidates_at_no_finite_distance_come_after_every_finite_one(self):
        # Listed first, with a NaN among them: the far finite one is still tested first and ends the walk.
        lost = [
            hw.actor(0x10007 + 2 * i, f"Lost Hand {i}", at, inDialogue=True, crew=True)
            for i, at in enumerate([["nan", 0, 0], ["inf", 0, 0], [0, 0, "nan"]])
        ]
        far = hw.actor(0x10003, "Far Hand", [0, 20, 0], inDialogue=True, crew=True, armour=["Far Suit"])
        result = hw.run(hw.world([*lost, far]))
        assert_clean(self, result)
        assert_lines(
            self,
            hw.hook_lines(result),
            hw.switched(hw.ref_desc(0x10003, "Far Hand"), hw.form_desc(0x10002, "Far Hand")),
        )
        event = hw.setup(result)
        self.assertEqual(hw.model(event), hw.switched_model(0x10003, 0x10002, far["armour"]))
        self.assertEqual(event["calls"]["distance"], 1)


class DialogueTargetTest(unittest.TestCase):
    """The checks after distance and dialogue, each asked only while its switch is on."""

    def test_reasons_under_the_switches(self):
        robot = {"race": "RobotRace", "human": False}
        cases = [
            # label, actor fields (beside: three units away, in dialogue, human), settings, reason
            ("non-human companion, human switch on", dict(robot, crew="companion"), {}, 6),
            ("non-human companion, no switch on", dict(robot, crew="companion"), {"human": 0}, 0),
            ("human race without the human keyword", {"human": False}, {}, 6),
            ("the human keyword on another race", {"race": "RobotRace"}, {}, 6),
            ("no crew keyword, crew switch on", {}, {"crew": 1}, 7),
            ("no crew keyword, crew switch off", {}, {}, 0),
            ("elite crew", {"crew": "elite"}, {"crew": 1}, 0),
            ("companion crew", {"crew": "companion"}, {"crew": 1}, 0),
            ("generic crew", {"crew": "generic"}, {"crew": 1}, 0),
            ("generic crew without flavour dialogue", {"crew": "noFlavor"}, {"crew": 1}, 0),
            ("not a teammate, teammate switch on", {"crew": True}, {"crew": 1, "teammate": 1}, 8),
            ("a teammate, teammate switch on", {"teammate": True}, {"teammate": 1}, 0),
            ("not a teammate, teammate switch off", {}, {}, 0),
            ("failing every switch reports the race", dict(robot), {"crew": 1, "teammate": 1}, 6),
            ("failing crew and teammate reports crew", {}, {"crew": 1, "teammate": 1}, 7),
            ("not in dialogue reports that before the race", dict(robot, inDialogue=False), {}, 5),
        ]
        for label, fields, settings, reason in cases:
            with self.subTest(label):
                candidate = hw.actor(0x10003, "Hand", [3, 0, 0], inDialogue=True, armour=["Hand Suit"])
                candidate.update(fields)
                result = hw.run(hw.world([candidate], ini=hw.ini(**settings)))
                assert_clean(self, result)
                desc = hw.ref_desc(0x10003, "Hand")
                if reason == 0:
                    assert_lines(self, hw.hook_lines(result), hw.switched(desc, hw.form_desc(0x10002, "Hand")))
                    self.assertEqual(hw.model(hw.setup(result)), hw.switched_model(0x10003, 0x10002, ["Hand Suit"]))
                else:
                    assert_lines(self, hw.hook_lines(result), [hw.select(desc, reason), EXIT_E] + hw.invalid(1))
                    self.assertEqual(hw.model(hw.setup(result)), hw.unswitched_model())
                # The teammate question is asked only with its switch on and the earlier checks passed.
                asked = settings.get("teammate") == 1 and reason in (0, 8)
                self.assertEqual(hw.setup(result)["calls"].get("teammate", 0), 1 if asked else 0)

    def test_selected_actor_without_base_is_no_switch(self):
        # The descriptor of a reference without base asks for the missing base's names and says so.
        no_base = [
            ("GetTESFullName", "error", "theForm is nullptr"),
            ("GetTESFullNameNative", "error", "theForm is nullptr"),
        ]
        desc = hw.ref_desc(0x10003, "{unnamed}")
        cases = [({"human": 0}, no_base + [hw.select(desc), EXIT_F]), ({}, no_base + [hw.select(desc, 6), EXIT_E])]
        for settings, lines in cases:
            with self.subTest(settings=settings):
                baseless = {
                    "formId": 0x10003,
                    "base": None,
                    "position": [3, 0, 0],
                    "inDialogue": True,
                    "armour": ["Hand Suit"],
                }
                result = hw.run(hw.world([baseless], ini=hw.ini(**settings)))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), lines + hw.invalid(1))
                self.assertEqual(hw.model(hw.setup(result)), hw.unswitched_model())
                self.assertEqual(hw.setup(result)["results"]["npcBase"], hw.PLAYER_BASE)


if __name__ == "__main__":
    unittest.main()
