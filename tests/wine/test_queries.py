"""The game queries as the hooks use them: form and reference descriptors in log lines, and the menu
look-up and Scaleform read behind the take-all test, with logging on and off."""
import unittest

from plugin_checks import ADDR, H, POST_DATA_LOAD, addresses, assert_clean, assert_lines, plugin_lines, settings_lines
from scenario import PLAYER_BASE

ILSE = {"name": "Ilse", "formId": "0x5A1D1", "baseFormId": "0x5A1D0", "position": [3, 0, 0], "inDialogue": True}
ILSE_BASE = 0x5A1D0
REF = f"[{ADDR} | 0005A1D1 | Ilse | {{no_edid}}]"
BASE = f"[{ADDR} | 0005A1D0 | Ilse | {{no_edid}}]"
MENU_ACTOR = f"[{ADDR} | FF000800 | Player | {{no_edid}}]"
HIDDEN = ("IsTESNPC", "info", "exiting | IsTakeAllButonVisible")
CLOSED = ("IsTESNPC", "error", "exiting | IsMenuOpen")
# The face the game's animation start gives the model (menuModel.keyword's default, a form the host
# makes after every other, so last in the loaded order).
GAME_FACE = f"[{ADDR} | 00FACE00 | {{unnamed}} | AnimFaceArchetypeMenu]"


def switch_lines(ref=REF, base=BASE, menu_actor=MENU_ACTOR, removals=(GAME_FACE,)):
    """What one model set-up that switches to the target writes."""
    return (
        [
            ("IsTESNPC", "info", f"  --->  selecting HighActor {ref} | InvalidDialogueTargetReason: 0"),
            ("IsTESNPC", "info", f"switching DialogueTarget model to PlayerDialogueTargetActorBase {base}"),
        ]
        + [
            ("RemoveAllAnimFaceArchetypes", "info", f"  --->  removing Keyword {keyword} from Actor {menu_actor}")
            for keyword in removals
        ]
        + [
            (
                "InitAnimations",
                "info",
                f"switching facial expression of MenuActor {menu_actor} to AnimFaceArchetypeNeutral",
            ),
            ("CopyEquippedArmors", "info", f"switching MenuModel inventory of Actor {ref}"),
        ]
    )


def kept_lines(exit_line):
    """What one model set-up that keeps the player's model writes after hook 1's exit line."""
    return [
        exit_line,
        ("InitAnimations", "info", "exiting | MenuModel is invalid: 1"),
        ("CopyEquippedArmors", "info", "exiting | MenuModel is invalid: 1"),
    ]


class SetUpRuns(unittest.TestCase):
    def run_set_up(self, world, logging=1, human=1):
        """Plays the start-up and one model set-up; answers the set-up's observations and the plugin
        lines written after the start-up."""
        ini = f"[Settings]\nbLogging={logging}\nbDialogueTargetMustHaveHumanRace={human}\n"
        result = H.run(
            dict(
                {"actors": [ILSE]}, ini=ini, **world, events=[{"event": "message", "type": 2}, {"event": "modelSetup"}]
            )
        )
        assert_clean(self, result)
        lines = plugin_lines(result)
        startup = [POST_DATA_LOAD] + settings_lines(logging=logging, human=human)
        self.assertEqual(lines[: len(startup)], startup)
        setup = result["events"][1]
        if not logging:  # descriptors are built only for a line about to be written
            self.assertFalse(
                {"lock", "extraData", "runtimeCast", "nativeFullName"} & set(setup["calls"]), setup["calls"]
            )
        return setup, lines[len(startup) :]


class Descriptors(SetUpRuns):
    def test_the_target_and_its_base_are_described_in_the_switch_lines(self):
        cases = [
            ("a name of its own", {"referenceName": "Ilse Marrow"}, [], ("Ilse Marrow", "{no_edid}"), None),
            ("an empty own name falls back to the base's", {"referenceName": ""}, [], ("Ilse", "{no_edid}"), None),
            (
                "a forwarding pooled name",
                {"referenceName": {"text": "Ilse Marrow", "forwards": 2}},
                [],
                ("Ilse Marrow", "{no_edid}"),
                None,
            ),
            (
                "a forwarding chain that ends in null",
                {"referenceName": {"text": None, "forwards": 1}},
                [],
                ("Ilse", "{no_edid}"),
                None,
            ),
            (
                "no extra data at all",
                {"extraData": False, "referenceName": "Ilse Marrow"},
                [],
                ("Ilse", "{no_edid}"),
                None,
            ),
            (
                "editor IDs of the reference and its base",
                {"editorId": "IlseRef", "baseEditorId": "IlseBase"},
                [],
                ("Ilse", "IlseRef"),
                ("0005A1D0", "Ilse", "IlseBase"),
            ),
            (
                "a base without name and editor ID",
                {"base": "0x1"},
                [{"formId": "0x1", "type": "npc", "race": "HumanRace"}],
                ("{unnamed}", "{no_edid}"),
                ("00000001", "{unnamed}", "{no_edid}"),
            ),
            (
                "a base without the full-name component",
                {"base": "0x300"},
                [
                    {
                        "formId": "0x300",
                        "type": "npc",
                        "race": "HumanRace",
                        "nativeName": "Native only",
                        "editorId": "NativeBase",
                    }
                ],
                ("Native only", "{no_edid}"),
                ("00000300", "Native only", "NativeBase"),
            ),
            (
                "a base whose display name is empty",
                {"base": "0x301"},
                [{"formId": "0x301", "type": "npc", "race": "HumanRace", "name": "", "nativeName": "Native name"}],
                ("Native name", "{no_edid}"),
                ("00000301", "Native name", "{no_edid}"),
            ),
            (
                "an empty own name and no name on the base",
                {"base": "0x302", "referenceName": ""},
                [{"formId": "0x302", "type": "npc", "race": "HumanRace", "name": "", "nativeName": None}],
                ("{unnamed}", "{no_edid}"),
                ("00000302", "{unnamed}", "{no_edid}"),
            ),
            ("a reference whose form ID is 0", {"formId": 0}, [], ("Ilse", "{no_edid}"), None),
            (
                "a name beyond ASCII comes through as it is",
                {"referenceName": "S\u00f8ren \u00d8deg\u00e5rd"},
                [],
                ("S\u00f8ren \u00d8deg\u00e5rd", "{no_edid}"),
                None,
            ),
        ]
        for name, actor, forms, (ref_name, ref_edid), base in cases:
            with self.subTest(name):
                setup, lines = self.run_set_up({"actors": [dict(ILSE, **actor)], "forms": forms})
                base_id, base_name, base_edid = base or ("0005A1D0", "Ilse", "{no_edid}")
                form_id = int(str(dict(ILSE, **actor)["formId"]), 0)
                ref = f"[{ADDR} | {f'{form_id:08X}' if form_id else ''} | {ref_name} | {ref_edid}]"
                assert_lines(
                    self, lines, switch_lines(ref=ref, base=f"[{ADDR} | {base_id} | {base_name} | {base_edid}]")
                )
                # Hook 1 and hook 2 describe the same reference.
                self.assertEqual(addresses(lines[0][2]), addresses(lines[-1][2]))
                self.assertEqual(setup["npcBase"], int(base_id, 16))

    def test_a_target_without_base_is_described_with_the_null_form_lines(self):
        setup, lines = self.run_set_up({"actors": [dict(ILSE, base=None)]}, human=0)
        assert_lines(
            self,
            lines,
            [
                ("GetTESFullName", "error", "theForm is nullptr"),
                ("GetTESFullNameNative", "error", "theForm is nullptr"),
                (
                    "IsTESNPC",
                    "info",
                    f"  --->  selecting HighActor [{ADDR} | 0005A1D1 | {{unnamed}} | {{no_edid}}] "
                    "| InvalidDialogueTargetReason: 0",
                ),
            ]
            + kept_lines(("IsTESNPC", "error", "exiting | PlayerDialogueTargetActorBase is nullptr")),
        )
        self.assertEqual(setup["npcBase"], PLAYER_BASE)

    def test_keywords_and_the_menu_actor_are_described_in_the_face_lines(self):
        forms = [{"formId": "0x200", "type": "keyword", "editorId": "AnimFaceArchetypeHappy", "name": "Happy face"}]
        menu_actor = {"keywords": ["AnimFaceArchetypeHappy", "AnimFaceArchetypeNeutral"], "referenceName": "Model"}
        setup, lines = self.run_set_up({"forms": forms, "menuActor": menu_actor})
        # In the order of the loaded keywords: the plugin's seven forms come first.
        assert_lines(
            self,
            lines,
            switch_lines(
                menu_actor=f"[{ADDR} | FF000800 | Model | {{no_edid}}]",
                removals=[
                    f"[{ADDR} | 000D755D | {{unnamed}} | AnimFaceArchetypeNeutral]",
                    f"[{ADDR} | 00000200 | Happy face | AnimFaceArchetypeHappy]",
                    GAME_FACE,
                ],
            ),
        )
        self.assertEqual(setup["menuActorKeywords"], ["ActorTypeHuman", "AnimFaceArchetypeNeutral"])


class Menus(SetUpRuns):
    def test_the_take_all_read_finds_the_last_menu_of_that_exact_name(self):
        no_root = [
            ("GetMenuRoot", "error", f"theMenu.root couldn't be found for IMenu at address: {ADDR}"),
            ("GetAS3VariableAsString", "error", f"menuRoot is nullptr for IMenu at address: {ADDR}"),
        ]
        hidden, shown = {"takeAll": False}, {"takeAll": True}

        def container(**fields):
            return dict({"name": "ContainerMenu"}, **fields)

        cases = [
            (
                "duplicates: the later one is shown",
                [container(**hidden), {"name": "InventoryMenu"}, container(**shown)],
                [],
                "switch",
            ),
            ("duplicates: the later one is hidden", [container(**shown), container(**hidden)], [], HIDDEN),
            ("duplicates: the later one has no root", [container(**shown), container(root=False)], no_root, HIDDEN),
            ("empty slots are passed over", [None, container(), None], [], "switch"),
            (
                "another letter case is another menu",
                [container(**hidden), {"name": "containermenu", **shown}],
                [],
                HIDDEN,
            ),
            ("a prefix is another menu", [container(**hidden), {"name": "Containe", **shown}], [], HIDDEN),
            ("a longer name is another menu", [container(**hidden), {"name": "ContainerMenuX", **shown}], [], HIDDEN),
            ("no movie", [container(movie=False)], no_root, HIDDEN),
            ("a movie without root", [container(root=False)], no_root, HIDDEN),
            # The game's own menu-open test finds no "ContainerMenu" either, so the read is not made.
            ("only another letter case", [{"name": "containermenu"}], [], CLOSED),
            ("only a prefix", [{"name": "Containe"}], [], CLOSED),
            ("no menu open", [], [], CLOSED),
        ]
        # The game reports "ContainerMenu" open while the UI's list holds only near misses of the name:
        # the plugin's own look-up then finds nothing.
        not_found = [
            ("GetMenu", "error", "theMenu with sMenuName [ContainerMenu] is nullptr."),
            ("GetAS3VariableAsString", "error", "theMenu is nullptr for MenuName: ContainerMenu"),
        ]
        reported_open = [
            (
                "reported open, listed only in another letter case",
                [{"name": "containermenu", **shown}],
                not_found,
                HIDDEN,
            ),
            ("reported open, listed only as a prefix", [{"name": "Containe", **shown}], not_found, HIDDEN),
            ("reported open, no menu listed", [], not_found, HIDDEN),
        ]
        for logging in (1, 0):
            for name, menus, query_lines, outcome in cases + reported_open:
                with self.subTest(name, logging=logging):
                    ui = (
                        {"menus": menus, "openMenus": ["ContainerMenu"]}
                        if name.startswith("reported open")
                        else {"menus": menus}
                    )
                    setup, lines = self.run_set_up({"ui": ui}, logging)
                    expected = query_lines + (switch_lines() if outcome == "switch" else kept_lines(outcome))
                    assert_lines(self, lines, expected if logging else [])
                    if query_lines and logging and query_lines is not not_found:
                        self.assertEqual(addresses(lines[0][2]), addresses(lines[1][2]))
                    self.assertEqual(setup["npcBase"], ILSE_BASE if outcome == "switch" else PLAYER_BASE)
                    self.assertEqual(setup["calls"]["menuOpen"], 1)


class Variables(SetUpRuns):
    def test_only_the_text_True_shows_the_take_all_button(self):
        empty = ["returning empty string"]
        cases = [
            ({"type": "bool", "value": True}, [], True),
            ({"type": "bool", "value": False}, [], False),
            ({"type": "bool", "value": 2}, [], False),
            ({"type": "bool", "payload": "0xFF01"}, [], True),  # only the first byte counts
            ({"type": "bool", "payload": "0x100"}, [], False),
            ({"type": "bool", "value": True, "tag": 0x42}, [], True),  # the managed flag is masked off
            ({"type": "bool", "value": True, "tag": 0x12}, [], True),
            ({"type": "bool", "value": True, "tag": 0x82}, empty, False),  # bit 7 makes another type
            ({"type": "int", "value": -7}, [], False),
            ({"type": "int", "value": 0}, [], False),
            ({"type": "uint", "value": 4294967295}, [], False),
            ({"type": "number", "value": 1.0}, [], False),
            ({"type": "number", "value": -0.5}, [], False),
            ("True", [], True),
            ({"type": "string", "value": "True", "managed": True}, [], True),
            ({"type": "string", "value": "True", "tag": 0x86}, empty, False),
            ("", empty, False),
            ({"type": "string", "value": "", "managed": True}, empty, False),
            ({"type": "string", "value": None}, ["ch is nullptr"] + empty, False),
            ({"type": "string", "value": None, "managed": True}, ["ch is nullptr"] + empty, False),
            (
                {"type": "string", "value": "True", "managed": True, "innerNull": True},
                ["ch2 is nullptr"] + empty,
                False,
            ),
            ("true", [], False),
            ("TRUE", [], False),
            ("True ", [], False),
            (" True", [], False),
            ("False", [], False),
            ({"type": "wstring", "value": "True"}, [], True),
            ({"type": "wstring", "value": "True", "managed": True}, [], True),  # the managed flag is not consulted
            ({"type": "wstring", "value": "\u4e00"}, [], False),  # reads as "n", not empty
            ({"type": "wstring", "value": "\U0001F600"}, [], False),
            ({"type": "wstring", "value": ""}, empty, False),
            ({"type": "wstring", "value": None}, ["ch is nullptr"] + empty, False),
            ({"type": "undefined"}, empty, False),
            ({"type": "null"}, empty, False),
            ({"type": "object"}, empty, False),
            ({"type": "array"}, empty, False),
            ({"type": "displayObject"}, empty, False),
            (None, ["bVarFound is false"], False),  # no such variable
        ]
        for logging in (1, 0):
            for value, errors, shown in cases:
                with self.subTest(value=value, logging=logging):
                    setup, lines = self.run_set_up(
                        {"ui": {"menus": [{"name": "ContainerMenu", "takeAll": value}]}}, logging
                    )
                    expected = [("GetAS3VariableAsString", "error", text) for text in errors]
                    expected += switch_lines() if shown else kept_lines(HIDDEN)
                    assert_lines(self, lines, expected if logging else [])
                    self.assertEqual(setup["npcBase"], ILSE_BASE if shown else PLAYER_BASE)
                    self.assertEqual(setup["calls"]["getVariable"], 1)


if __name__ == "__main__":
    unittest.main()
