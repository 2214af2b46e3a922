"""The three hooks across the plugin's life: where they are written, what they call on, settings
re-read at a game load, and the same decisions with logging off."""
import unittest

import hook_world as hw
from plugin_checks import assert_clean, assert_lines, settings_lines

MESSAGE = {"event": "message", "type": 2}
SET_UP = {"event": "modelSetup"}
SITES = ["0x1B", "0xC7", "0xE9"]


def replace(old, new):
    return {"event": "ini", "replace": [old, new]}


class Sites(unittest.TestCase):
    def test_hooks_work_through_the_extenders_block_or_the_trampolines_own(self):
        cases = [({}, "branchPool"), ({"nullBlock": True}, "own"), ({"noTrampoline": True}, "own")]
        for extender, block in cases:
            with self.subTest(extender=extender):
                result = hw.run(hw.world(extender=extender))
                assert_clean(self, result)
                start = result["events"][0]
                for site in SITES:
                    self.assertEqual(
                        start["sites"][site], {"hooked": True, "opcode": 0xE8, "block": block, "module": "Brevanth.dll"}
                    )
                self.assertTrue(start["sites"]["twinUntouched"])
                assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC))
                self.assertEqual(hw.model(hw.setup(result)), hw.CREW_MODEL)

    def test_each_written_site_is_flushed_from_the_instruction_cache(self):
        # Each site's five bytes, once written, in the order they are written; a site whose
        # protection the host refuses keeps its bytes and is not flushed.
        written = [{"offset": site, "size": 5} for site in ("0x1B", "0xE9", "0xC7")]
        for extender, flushes in [({}, written), ({"nullBlock": True}, written), ({"lockedSites": True}, [])]:
            with self.subTest(extender=extender):
                result = hw.run(hw.world(extender=extender))
                start = result["events"][0]
                self.assertEqual(start["flushes"], flushes)
                hooked = [site for site in SITES if start["sites"][site]["hooked"]]
                self.assertEqual(hooked, sorted(f["offset"] for f in flushes))
                self.assertEqual(hw.setup(result)["flushes"], [])  # nothing is written while the game runs

    def test_each_hook_calls_on_to_the_games_own_callee(self):
        # The unhooked twin shows what the game does by itself. Without a usable selection the hooked
        # function must do exactly that, one call of each callee; with one, only the switch differs.
        closed = hw.world(ui={"menus": []}, events=[MESSAGE, dict(SET_UP, twin=True)])
        switching = hw.world(events=[MESSAGE, dict(SET_UP, twin=True)])
        for label, scene, expected in [
            ("no switch", closed, hw.unswitched_model()),
            ("switch", switching, hw.CREW_MODEL),
        ]:
            with self.subTest(label):
                result = hw.run(scene)
                assert_clean(self, result)
                event = hw.setup(result)
                self.assertEqual(hw.model(event["twin"]), hw.unswitched_model())
                self.assertEqual(hw.model(event), expected)

    def test_set_up_before_the_post_data_load_message_reaches_the_game_directly(self):
        result = hw.run(hw.world(events=[SET_UP, {"event": "gameLoad"}, MESSAGE, SET_UP]))
        assert_clean(self, result)
        before, load = result["events"][0], result["events"][1]
        self.assertFalse(any(before["sites"][site]["hooked"] for site in SITES))
        self.assertEqual(hw.model(before), hw.unswitched_model())
        self.assertEqual(load["sinks"], 0)
        assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC))
        self.assertEqual(hw.model(hw.setup(result)), hw.CREW_MODEL)


class GameLoad(unittest.TestCase):
    """A game load re-reads the settings file; a changed file means nothing until then."""

    def test_settings_take_effect_at_the_next_game_load(self):
        no_crew = hw.actor(0x10003, "Hand", [3, 0, 0], inDialogue=True, armour=["Hand Suit"])
        hand = hw.ref_desc(0x10003, "Hand")
        hand_switch = hw.switched(hand, hw.form_desc(0x10002, "Hand"))
        take_all = [("IsTESNPC", "info", "exiting | IsTakeAllButonVisible")] + hw.invalid(1)
        nobody = [
            ("IsTESNPC", "info", f"  --->  skipping HighActor {hand} | InvalidDialogueTargetReason: 7"),
            ("IsTESNPC", "error", "exiting | PlayerDialogueTarget is nullptr"),
        ] + hw.invalid(1)
        hand_model = hw.switched_model(0x10003, 0x10002, ["Hand Suit"])
        switch_off = replace("bDynamicallySwitchMenuModel=1", "bDynamicallySwitchMenuModel=0")
        cases = [
            # label, initial settings, file change, load?, lines after the start-up, model of the second set-up
            ("switch turned off, no load", {}, switch_off, False, hand_switch + hand_switch, hand_model),
            (
                "switch turned off, then a load",
                {},
                switch_off,
                True,
                hand_switch + settings_lines(switch=0) + take_all,
                hw.unswitched_model(),
            ),
            (
                "crew demanded, then a load",
                {},
                replace("bDialogueTargetMustHaveCrewKeyword=0", "bDialogueTargetMustHaveCrewKeyword=1"),
                True,
                hand_switch + settings_lines(crew=1) + nobody,
                hw.unswitched_model(),
            ),
            (
                "file deleted, then a load",
                {"crew": 1},
                {"event": "ini", "delete": True},
                True,
                nobody + settings_lines(logging=0, file=False),
                hand_model,
            ),
            (
                "logging turned on, then a load",
                {"logging": 0},
                replace("bLogging=0", "bLogging=1"),
                True,
                settings_lines(old_logging=0) + hand_switch,
                hand_model,
            ),
        ]
        for label, settings, change, load, lines, second in cases:
            with self.subTest(label):
                events = [MESSAGE, SET_UP, change] + ([{"event": "gameLoad"}] if load else []) + [SET_UP]
                result = hw.run(hw.world([no_crew], events=events, ini=hw.ini(**settings)))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), lines)
                self.assertEqual(
                    hw.model(hw.setup(result, 0)), hw.unswitched_model() if settings.get("crew") else hand_model
                )
                self.assertEqual(hw.model(hw.setup(result)), second)
                if load:
                    self.assertEqual((result["events"][3]["sinks"], result["events"][3]["answers"]), (1, [0]))


# Scenarios whose decisions must not depend on logging: (label, scenario).
SCENARIOS = [
    ("traced event", hw.world(ini=hw.ini(crew=1))),
    ("menu closed", hw.world(ui={"menus": []})),
    ("take-all hidden", hw.world(ui={"menus": [{"name": "ContainerMenu", "takeAll": "False"}]})),
    ("take-all missing", hw.world(ui={"menus": [{"name": "ContainerMenu", "takeAll": None}]})),
    ("nearest not in dialogue", hw.world([dict(hw.CREW, position=[9, 0, 0]), hw.actor(0x10003, "Busy", [2, 0, 0])])),
    ("nobody close enough", hw.world([dict(hw.CREW, position=[30, 0, 0])])),
    (
        "selected without base",
        hw.world([{"base": None, "position": [3, 0, 0], "inDialogue": True}], ini=hw.ini(human=0)),
    ),
    ("player alone", hw.world([], player=hw.player(inHighProcess=True), processRegistry={"rawHandles": [0, 1]})),
    (
        "faces",
        hw.world(menu_keywords=["AnimFaceArchetypeHappy", "MoodAnimFaceSmile", "AnimFaceArchetypeNeutral", "ANIMFACE"]),
    ),
    (
        "null arguments",
        hw.world(events=[MESSAGE, dict(SET_UP, playerBase=None), dict(SET_UP, menuActor=None, playerActor=None)]),
    ),
    ("switch then closed menu", hw.world(events=[MESSAGE, SET_UP, {"event": "setMenus", "menus": []}, SET_UP])),
]
# The game operations that carry decisions (the descriptors behind log lines ask for more).
DECISIONS = (
    "makeFixedString releaseFixedString menuOpen menuName getVariable refByHandle releaseRef inDialogue distance race"
    " teammate hasKeyword removeKeyword addKeyword formType"
).split()


def observations(result):
    """Per set-up: what the game's callees got and answered, the model, and the decisive calls."""
    return [
        dict(hw.model(event), handles=event["handleLookups"], calls={k: event["calls"].get(k, 0) for k in DECISIONS})
        for event in result["events"]
        if event["event"] == "modelSetup"
    ]


class LoggingOff(unittest.TestCase):
    def test_logging_changes_no_decision(self):
        for label, scene in SCENARIOS:
            with self.subTest(label):
                on = hw.run(scene)
                off = hw.run(dict(scene, ini=scene["ini"].replace("bLogging=1", "bLogging=0")))
                assert_clean(self, on)
                assert_clean(self, off)
                self.assertNotEqual(hw.hook_lines(on), [])
                self.assertEqual(hw.hook_lines(off), [])
                self.assertEqual(observations(off), observations(on))


if __name__ == "__main__":
    unittest.main()
