"""Hooks 2 and 3 end to end: the model in its own armour with a neutral face, face keywords removed,
null actors, and the validity code as the selection ages. HookSiteProbe.dll makes the +0xC7 and
+0xE9 calls without the +0x1B one, which the game cannot do, to reach codes past 1."""
import json
import unittest

import hook_world as hw
from plugin_checks import addresses, assert_clean, assert_lines, settings_lines

MESSAGE = {"event": "message", "type": 2}
SET_UP = {"event": "modelSetup"}


def call_site(site, actor, **fields):
    """A probe event: the game's call at site (0xE9 or 0xC7) with the actor (a form ID or None)."""
    return {
        "event": "probe",
        "dll": "HookSiteProbe.dll",
        "function": "CallSite",
        "argument": json.dumps(dict({"site": site, "actor": actor}, **fields)),
    }


# The second half of a set-up, in the game's order: the animations for the model actor, then the
# player's armour.
SECOND_HALF = [
    call_site("0xC7", hw.MENU_ACTOR, keyword=hw.ANIMATION_KEYWORD),
    call_site("0xE9", hw.PLAYER, value=hw.VALUE),
]


def answers(result):
    return [e["result"]["answer"] for e in result["events"] if e["event"] == "probe"]


class TracedEvent(unittest.TestCase):
    def test_crew_member_in_dialogue_becomes_the_model(self):
        result = hw.run(hw.world(ini=hw.ini(crew=1)))
        assert_clean(self, result)
        lines = hw.hook_lines(result)
        assert_lines(
            self,
            lines,
            [
                hw.select(hw.CREW_DESC),
                hw.switch_model(hw.CREW_BASE_DESC),
                # The face the game's animation start gave, then the player's.
                hw.removal(hw.ANIMATION_KEYWORD),
                hw.removal(0x800001),
                hw.face(),
                hw.armour(hw.CREW_DESC),
            ],
        )
        event = hw.setup(result)
        # Built from the crew member's base, dressed from the crew member (same 64-bit value), and
        # every callee's answer reached the game function.
        self.assertEqual(hw.model(event), hw.CREW_MODEL)
        self.assertEqual([c["answer"] for c in event["callees"]["armour"]], [len(hw.CREW["armour"])])
        self.assertEqual([c["answer"] for c in event["callees"]["animations"]], [hw.ANIMATION_ANSWER])
        # The actor the armour came from is the one selected, not merely one with its form ID.
        self.assertEqual(addresses(lines[0][2]), addresses(lines[-1][2]))
        face_keywords = [k for k in event["menuActorKeywords"] if "AnimFace" in k]
        self.assertEqual(face_keywords, ["AnimFaceArchetypeNeutral"])
        self.assertEqual(event["menuActorKeywords"][-1], "AnimFaceArchetypeNeutral")
        # One call per operation of the decision (a removal per face), and no teammate question.
        calls = event["calls"]
        once = "menuOpen refByHandle releaseRef inDialogue distance race addKeyword".split()
        self.assertEqual({k: calls.get(k) for k in once}, dict.fromkeys(once, 1))
        self.assertEqual(calls["removeKeyword"], 2)
        self.assertNotIn("teammate", calls)


class Faces(unittest.TestCase):
    """Hook 3 on the switch path: after the game's animation start gives the model its face, every
    keyword whose editor ID holds "AnimFace" (case-sensitive) is removed in loaded-keyword order,
    then the neutral one is added."""

    def test_face_archetypes_removed_and_neutral_added(self):
        happy, angry, neutral, menu = 0x800002, 0x800003, hw.NEUTRAL, hw.ANIMATION_KEYWORD
        cases = [
            # label, model actor's keywords, loaded-data registry, removed (in order), keywords afterwards
            (
                "two archetypes and another keyword",
                ["AnimFaceArchetypeHappy", "AnimFaceArchetypeAngry", "PlayerKeyword"],
                {},
                [menu, happy, angry],
                ["PlayerKeyword", "ActorTypeHuman", "AnimFaceArchetypeNeutral"],
            ),
            (
                "the loaded order, not the actor's",
                ["AnimFaceArchetypeAngry", "AnimFaceArchetypeHappy"],
                {},
                [menu, happy, angry],
                ["ActorTypeHuman", "AnimFaceArchetypeNeutral"],
            ),
            (
                "already neutral",
                ["AnimFaceArchetypeNeutral", "PlayerKeyword"],
                {},
                [neutral, menu],
                ["PlayerKeyword", "ActorTypeHuman", "AnimFaceArchetypeNeutral"],
            ),
            (
                "AnimFace in the middle",
                ["MoodAnimFaceSmile"],
                {},
                [menu, 0x800005],
                ["ActorTypeHuman", "AnimFaceArchetypeNeutral"],
            ),
            ("exactly AnimFace", ["AnimFace"], {}, [menu, 0x800009], ["ActorTypeHuman", "AnimFaceArchetypeNeutral"]),
            (
                "other letter cases and a shorter text",
                ["animfacearchetypegrim", "ANIMFACE", "AnimFac"],
                {},
                [menu],
                ["animfacearchetypegrim", "ANIMFACE", "AnimFac", "ActorTypeHuman", "AnimFaceArchetypeNeutral"],
            ),
            (
                "a keyword the registry does not list",
                ["AnimFaceArchetypeHappy", "AnimFaceArchetypeAngry"],
                {"loadedData": {"keywords": [None, "AnimFaceArchetypeAngry", None, "ActorTypeHuman"]}},
                [angry],
                ["AnimFaceArchetypeHappy", "ActorTypeHuman", "AnimFaceArchetypeMenu", "AnimFaceArchetypeNeutral"],
            ),
            (
                "no loaded-data registry",
                ["AnimFaceArchetypeHappy"],
                {"loadedData": None},
                [],
                ["AnimFaceArchetypeHappy", "ActorTypeHuman", "AnimFaceArchetypeMenu", "AnimFaceArchetypeNeutral"],
            ),
        ]
        for label, keywords, fields, removed, after in cases:
            with self.subTest(label):
                result = hw.run(hw.world(menu_keywords=keywords, **fields))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC, removed=removed))
                event = hw.setup(result)
                self.assertEqual(
                    hw.model(event), hw.switched_model(0x5A1D1, 0x5A1D0, hw.CREW["armour"], keywords=after)
                )
                self.assertEqual(
                    (event["calls"].get("removeKeyword", 0), event["calls"]["addKeyword"]), (len(removed), 1)
                )


class NullActors(unittest.TestCase):
    """Hooks 3 and 2 hand a null actor on as null, ignoring the selection."""

    def test_null_actor_is_passed_on_with_its_line(self):
        menu_null = ("InitAnimations", "error", "exiting | theMenuActor is nullptr")
        player_null = ("CopyEquippedArmors", "error", "exiting | thePlayerActor is nullptr")
        cases = [
            # label, set-up fields, menu open, lines after the switch (or the menu line), model changes
            (
                "no model actor, switch made",
                {"menuActor": None},
                True,
                [hw.select(hw.CREW_DESC), hw.switch_model(hw.CREW_BASE_DESC), menu_null, hw.armour(hw.CREW_DESC)],
                dict(
                    hw.CREW_MODEL,
                    animations=[(None, hw.ANIMATION_KEYWORD)],
                    keywords=["AnimFaceArchetypePlayer", "PlayerKeyword", "ActorTypeHuman"],
                ),
            ),
            (
                "no player actor, switch made",
                {"playerActor": None},
                True,
                # The switch's lines, but the armour copy's is hook 2's exit.
                hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC)[:-1] + [player_null],
                dict(
                    hw.CREW_MODEL, armour=[(None, hw.VALUE)], results=dict(hw.CREW_MODEL["results"], armour=-1), worn=[]
                ),
            ),
            (
                "neither, menu closed",
                {"menuActor": None, "playerActor": None},
                False,
                [("IsTESNPC", "error", "exiting | IsMenuOpen"), menu_null, player_null],
                dict(
                    hw.unswitched_model(),
                    animations=[(None, hw.ANIMATION_KEYWORD)],
                    armour=[(None, hw.VALUE)],
                    results=dict(hw.unswitched_model()["results"], armour=-1),
                    # No actor reached the animation start: no face was given.
                    keywords=["AnimFaceArchetypePlayer", "PlayerKeyword", "ActorTypeHuman"],
                    worn=[],
                ),
            ),
        ]
        for label, fields, menu_open, lines, expected in cases:
            with self.subTest(label):
                menus = {} if menu_open else {"ui": {"menus": []}}
                result = hw.run(hw.world(events=[MESSAGE, dict(SET_UP, **fields)], **menus))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), lines)
                event = hw.setup(result)
                self.assertEqual(hw.model(event), expected)
                if fields.get("menuActor", 0) is None:
                    self.assertNotIn("removeKeyword", event["calls"])
                    self.assertNotIn("addKeyword", event["calls"])


class SelectionLifetime(unittest.TestCase):
    def test_switch_then_a_set_up_without_one_finds_the_selection_empty(self):
        cases = [
            ("menu closed", [{"name": "InventoryMenu"}], ("IsTESNPC", "error", "exiting | IsMenuOpen")),
            (
                "take-all hidden",
                [{"name": "ContainerMenu", "takeAll": False}],
                ("IsTESNPC", "info", "exiting | IsTakeAllButonVisible"),
            ),
        ]
        for label, menus, exit_line in cases:
            with self.subTest(label):
                result = hw.run(hw.world(events=[MESSAGE, SET_UP, {"event": "setMenus", "menus": menus}, SET_UP]))
                assert_clean(self, result)
                assert_lines(
                    self,
                    hw.hook_lines(result),
                    hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC) + [exit_line] + hw.invalid(1),
                )
                self.assertEqual(hw.model(hw.setup(result, 0)), hw.CREW_MODEL)
                self.assertEqual(hw.model(hw.setup(result, 1)), hw.unswitched_model())

    def test_validity_code_after_the_targets_base_changes(self):
        other = {"formId": 0x5A1D5, "type": "npc", "editorId": "OtherBase", "name": "Other"}
        # The second animation start gives the face again: it goes with the neutral one.
        kept = [hw.removal(hw.NEUTRAL), hw.removal(hw.ANIMATION_KEYWORD), hw.face(), hw.armour(hw.CREW_DESC)]
        cases = [
            # label, new base of the crew member, lines of the second half, armour answer
            ("the same base", 0x5A1D0, kept, len(hw.CREW["armour"])),
            ("another NPC base", 0x5A1D5, hw.invalid(5), len(hw.PLAYER_ARMOUR)),
            ("the player's base", 0x7, hw.invalid(5), len(hw.PLAYER_ARMOUR)),
            ("no base", None, hw.invalid(4), len(hw.PLAYER_ARMOUR)),
        ]
        for label, base, lines, worn in cases:
            with self.subTest(label):
                events = [MESSAGE, SET_UP, {"event": "setBase", "actor": 0x5A1D1, "base": base}] + SECOND_HALF
                result = hw.run(hw.world(events=events, forms=hw.world()["forms"] + [other]))
                assert_clean(self, result)
                assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC) + lines)
                self.assertEqual(answers(result), [hw.ANIMATION_ANSWER, worn])
                face_calls = result["events"][3]["calls"]
                self.assertEqual("addKeyword" in face_calls, base == 0x5A1D0)

    def test_game_load_forgets_the_selection(self):
        cases = [
            (
                "no load",
                [],
                [hw.removal(hw.NEUTRAL), hw.removal(hw.ANIMATION_KEYWORD), hw.face(), hw.armour(hw.CREW_DESC)],
                len(hw.CREW["armour"]),
            ),
            ("a game load", [{"event": "gameLoad"}], hw.invalid(1), len(hw.PLAYER_ARMOUR)),
        ]
        for label, load, lines, worn in cases:
            with self.subTest(label):
                result = hw.run(hw.world(events=[MESSAGE, SET_UP] + load + SECOND_HALF))
                assert_clean(self, result)
                reload = settings_lines() if load else []
                assert_lines(self, hw.hook_lines(result), hw.switched(hw.CREW_DESC, hw.CREW_BASE_DESC) + reload + lines)
                self.assertEqual(answers(result), [hw.ANIMATION_ANSWER, worn])


if __name__ == "__main__":
    unittest.main()
