"""The game objects the plugin finds after data load: a missing one stops the game through the
plugin's box; a form of an unexpected type is taken as it is."""
import unittest

import scenario
from plugin_checks import H, LOGGING_OFF_INI, POST_DATA_LOAD, assert_clean, plugin_lines, settings_lines

FORMS = [
    ("ActorTypeHuman", 0x25E194),
    ("HumanRace", 0x347D),
    ("Crew_CrewTypeCompanion", 0x2705E4),
    ("Crew_CrewTypeElite", 0x270729),
    ("Crew_CrewTypeGeneric", 0x270728),
    ("Crew_CrewTypeGeneric_NoFlavorDialogue", 0x9C0B),
    ("AnimFaceArchetypeNeutral", 0xD755D),
]
FORM_IDS = [form_id for _, form_id in FORMS]
BOX = {"caption": "Brevanth - SFSE Plugin by Oskelind v3.0", "text": "ERROR: LoadStaticVariables()"}
SHUTTING_DOWN = ("HandleOnPostDataLoad", "error", "static variables couldn't be loaded; shutting down")
SITES = ["0x1B", "0xC7", "0xE9"]
COMPANION = {
    "name": "Ilse",
    "formId": "0x5A1D1",
    "baseFormId": "0x5A1D0",
    "position": [3, 0, 0],
    "inDialogue": True,
    "crew": "companion",
}


class MissingObjects(unittest.TestCase):
    def test_the_first_missing_object_stops_the_game_after_one_line(self):
        cases = [(name, {"missingForms": [hex(form_id)]}, FORM_IDS[: i + 1]) for i, (name, form_id) in enumerate(FORMS)]
        cases += [
            ("PlayerChar", {"player": None}, FORM_IDS),
            ("UISingleton", {"ui": None}, FORM_IDS),
            ("ActorTypeHuman", {"missingForms": [hex(form_id) for form_id in FORM_IDS]}, FORM_IDS[:1]),
            ("Crew_CrewTypeGeneric", {"missingForms": ["0x270728", "0xD755D"], "ui": None}, FORM_IDS[:5]),
        ]
        # The settings are read only after the objects, so a file that turns logging off changes nothing.
        for ini in [scenario.default_ini(), LOGGING_OFF_INI]:
            for name, world, lookups in cases:
                with self.subTest(name, world=world, ini=ini):
                    result = H.run(
                        dict(world, ini=ini, events=[{"event": "message", "type": 2}, {"event": "modelSetup"}])
                    )
                    assert_clean(self, result, finished=False)
                    self.assertEqual(
                        plugin_lines(result),
                        [POST_DATA_LOAD, ("LoadStaticVariables", "error", f"{name} is nullptr"), SHUTTING_DOWN],
                    )
                    self.assertEqual(result["messageBoxes"], [BOX])
                    self.assertTrue(result["finished"])  # the runtime's normal exit ran
                    startup, setup = result["events"]
                    self.assertEqual((startup["started"], startup["completed"], setup["started"]), (True, False, False))
                    # Nothing after the failing step was asked: no later lookup, no sink, no hook.
                    self.assertEqual(startup["formLookups"], lookups)
                    self.assertEqual(startup["calls"], {"formById": len(lookups)})


class PresentObjects(unittest.TestCase):
    def test_all_objects_found_in_order_without_a_line(self):
        result = H.run({"events": [{"event": "message", "type": 2}]})
        assert_clean(self, result)
        startup = result["events"][0]
        self.assertEqual(startup["formLookups"], FORM_IDS)
        self.assertEqual(startup["calls"], {"formById": 7, "loadGameSource": 1, "registerSink": 1})
        self.assertEqual(plugin_lines(result), [POST_DATA_LOAD] + settings_lines())
        self.assertTrue(all(startup["sites"][site]["hooked"] for site in SITES))

    def test_a_form_of_another_type_is_kept_and_used(self):
        cases = [
            ({"formId": "0x2705E4", "type": "race"}, "Crew_CrewTypeCompanion read as a crew keyword"),
            ({"formId": "0x347D", "type": "keyword"}, "HumanRace compared by form ID"),
            ({"formId": "0x25E194", "type": "form", "formType": 0x55}, "ActorTypeHuman asked as a keyword"),
            ({"formId": "0xD755D", "type": "npc"}, "AnimFaceArchetypeNeutral given to the model"),
        ]
        ini = "[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n"
        for form, use in cases:
            with self.subTest(use):
                result = H.run(
                    {
                        "forms": [form],
                        "ini": ini,
                        "actors": [COMPANION],
                        "events": [{"event": "message", "type": 2}, {"event": "modelSetup"}],
                    }
                )
                assert_clean(self, result)
                startup, setup = result["events"]
                self.assertEqual(startup["formLookups"], FORM_IDS)
                lines = plugin_lines(result)
                self.assertNotIn("LoadStaticVariables", [function for function, _, _ in lines])
                expected = [POST_DATA_LOAD] + settings_lines(crew=1)
                self.assertEqual(lines[: len(expected)], expected)
                self.assertTrue(all(startup["sites"][site]["hooked"] for site in SITES))
                self.assertEqual(setup["npcBase"], 0x5A1D0)
                self.assertEqual(setup["menuActorKeywords"][-1], "AnimFaceArchetypeNeutral")


if __name__ == "__main__":
    unittest.main()
