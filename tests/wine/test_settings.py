"""The settings file as read at start-up and at every game load: the summary and logging transitions
in the log, and the switches' effect on the next model set-up."""
import re
import unittest
from collections import namedtuple

from plugin_checks import H, POST_DATA_LOAD, assert_clean, plugin_lines, settings_lines
from scenario import PLAYER_BASE, default_ini

CANDIDATE_BASE = 0x20000
# One candidate for each set of the three selection rules it satisfies (bit 0 human, 1 crew,
# 2 teammate), those that satisfy fewer rules nearer the player: the first one that passes names
# exactly the rules in force.
MASKS = sorted(range(8), key=lambda mask: (bin(mask).count("1"), mask))
HUMAN, CREW, TEAMMATE = 1, 2, 4
SKIP = re.compile(r"  --->  skipping HighActor \[.*\] \| InvalidDialogueTargetReason: (\d+)")
SELECT = re.compile(r"  --->  selecting HighActor \[.*\] \| InvalidDialogueTargetReason: 0")
HOOKS = {
    "IsTESNPC",
    "InitAnimations",
    "RemoveAllAnimFaceArchetypes",
    "CopyEquippedArmors",
    "GetTESFullName",
    "GetTESFullNameNative",
    "GetReferenceName",
}


def values(**changes):
    """The five settings: the built-in defaults with logging on, changed as given."""
    return dict(dict(human=1, crew=0, teammate=0, switch=1, logging=1), **changes)


def rule_world(ini, events):
    actors = []
    for rank, mask in enumerate(MASKS):
        human = bool(mask & HUMAN)
        actors.append(
            {
                "name": f"Candidate {mask}",
                "formId": 0x10000 + mask,
                "baseFormId": CANDIDATE_BASE + mask,
                "position": [rank + 1, 0, 0],
                "inDialogue": True,
                "human": human,
                "race": "HumanRace" if human else "RobotRace",
                "crew": "elite" if mask & CREW else False,
                "teammate": bool(mask & TEAMMATE),
            }
        )
    return {"ini": ini, "actors": actors, "events": events}


def required_mask(settings):
    """The candidate the rule world's set-up must pick under these settings; None: no switch."""
    if not settings["switch"]:
        return None
    return (
        (HUMAN if settings["human"] else 0)
        | (CREW if settings["crew"] else 0)
        | (TEAMMATE if settings["teammate"] else 0)
    )


def picked_mask(setup):
    return None if setup["npcBase"] == PLAYER_BASE else setup["npcBase"] - CANDIDATE_BASE


def expected_reasons(mask):
    """The codes of the candidates skipped before the one that satisfies exactly `mask`."""
    reasons = []
    for candidate in MASKS[: MASKS.index(mask)]:
        missing = mask & ~candidate
        reasons.append(6 if missing & HUMAN else 7 if missing & CREW else 8)
    return reasons


class RuleWorldChecks(unittest.TestCase):
    def assert_set_up_applied(self, setup, hook_lines, settings):
        """The set-up picked the candidate the settings call for and, while logging was on, logged
        the skipped candidates with their codes."""
        mask = required_mask(settings)
        self.assertEqual(picked_mask(setup), mask)
        self.assertTrue(all(function in HOOKS for function, _, _ in hook_lines), hook_lines)
        if not settings["logging"]:
            self.assertEqual(hook_lines, [])
            return
        texts = [text for function, _, text in hook_lines if function == "IsTESNPC"]
        if mask is None:
            self.assertEqual(texts, ["exiting | IsTakeAllButonVisible"])
            return
        self.assertEqual([int(SKIP.fullmatch(t)[1]) for t in texts if SKIP.fullmatch(t)], expected_reasons(mask))
        self.assertEqual(len([t for t in texts if SELECT.fullmatch(t)]), 1)


class StartUp(RuleWorldChecks):
    def test_the_file_settles_the_switches_and_the_summary_is_written_while_logging_was_on(self):
        cases = [
            ("crew keyword only", "[Settings]\nbDialogueTargetMustHaveCrewKeyword=1\n", values(crew=1, logging=0)),
            ("true reads as off", "[Settings]\nbLogging=1\nbDynamicallySwitchMenuModel=true\n", values(switch=0)),
            (
                "every switch on",
                "[Settings]\nbLogging=1\nbDialogueTargetMustHaveHumanRace=1\nbDialogueTargetMustHaveCrewKeyword=1\n"
                "bDialogueTargetMustBePlayerTeammate=1\nbDynamicallySwitchMenuModel=1\n",
                values(crew=1, teammate=1),
            ),
            (
                "every switch off",
                "[Settings]\nbLogging=0\nbDialogueTargetMustHaveHumanRace=0\nbDialogueTargetMustHaveCrewKeyword=0\n"
                "bDialogueTargetMustBePlayerTeammate=0\nbDynamicallySwitchMenuModel=0\n",
                values(human=0, switch=0, logging=0),
            ),
            (
                "other texts than 1 read as off",
                "[Settings]\nbLogging=1\nbDialogueTargetMustHaveHumanRace=yes\n"
                "bDialogueTargetMustHaveCrewKeyword=2\nbDialogueTargetMustBePlayerTeammate=10\n",
                values(human=0),
            ),
            (
                "true and 01 turn logging and the switch off",
                "[Settings]\nbLogging=true\nbDialogueTargetMustHaveCrewKeyword=1\n" "bDynamicallySwitchMenuModel=01\n",
                values(crew=1, switch=0, logging=0),
            ),
            (
                "empty values keep the defaults",
                "[Settings]\nbLogging=1\nbDialogueTargetMustHaveHumanRace=\n" "bDynamicallySwitchMenuModel=\n",
                values(),
            ),
            (
                "an empty logging value turns logging off",
                "[Settings]\nbLogging=\nbDialogueTargetMustBePlayerTeammate=1\n",
                values(teammate=1, logging=0),
            ),
            (
                "blanks around keys and values",
                "[Settings]\n bLogging = 1 \nbDialogueTargetMustHaveHumanRace =  0\n",
                values(human=0),
            ),
            (
                "keys outside the section are not seen",
                "bDynamicallySwitchMenuModel=0\n[Other]\nbDialogueTargetMustHaveHumanRace=0\n"
                "[Settings]\nbLogging=1\n; bDialogueTargetMustBePlayerTeammate=1\n"
                "[SettingsMore]\nbDialogueTargetMustHaveCrewKeyword=1\n",
                values(),
            ),
            ("the shipped file", None, values()),
            (
                "the shipped file with CR LF line ends, as the release zip holds it",
                default_ini().replace("\n", "\r\n"),
                values(),
            ),
            ("a section without keys", "[Settings]\n", values(logging=0)),
            ("an empty file", "", values(logging=0)),
        ]
        for name, ini, settings in cases:
            with self.subTest(name):
                scenario = rule_world(ini, [{"event": "message", "type": 2}, {"event": "modelSetup"}])
                if ini is None:
                    del scenario["ini"]  # the harness writes the shipped file
                result = H.run(scenario)
                assert_clean(self, result)
                startup = [POST_DATA_LOAD] + settings_lines(**settings)
                lines = plugin_lines(result)
                self.assertEqual(lines[: len(startup)], startup)
                self.assert_set_up_applied(result["events"][1], lines[len(startup) :], settings)

    def test_without_a_file_the_defaults_hold_and_logging_goes_off(self):
        result = H.run(rule_world(None, [{"event": "message", "type": 2}, {"event": "modelSetup"}]))
        assert_clean(self, result)
        self.assertEqual(plugin_lines(result), [POST_DATA_LOAD] + settings_lines(logging=0, file=False))
        self.assert_set_up_applied(result["events"][1], [], values(logging=0))


# The two sides of a game load in a case: the file at the start (None: no file) and the settings it
# gives; the edit of the file before the load, the settings the load reads, and whether a file is left.
Before = namedtuple("Before", "ini settings")
After = namedtuple("After", "edit settings exists", defaults=(True,))


class GameLoads(RuleWorldChecks):
    ALL_TURNED = (
        "[Settings]\nbLogging={}\nbDialogueTargetMustHaveHumanRace=0\nbDialogueTargetMustHaveCrewKeyword=1\n"
        "bDialogueTargetMustBePlayerTeammate=1\n"
    )

    def test_each_load_reads_the_file_anew_from_the_defaults(self):
        cases = {
            "logging 0 to 1": (
                Before("[Settings]\nbLogging=0\n", values(logging=0)),
                After({"replace": ["bLogging=0", "bLogging=1"]}, values()),
            ),
            "logging 1 to 0": (
                Before("[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n", values(crew=1)),
                After({"replace": ["bLogging=1", "bLogging=0"]}, values(crew=1, logging=0)),
            ),
            "logging stays off while a switch changes": (
                Before("[Settings]\nbLogging=0\nbDialogueTargetMustHaveHumanRace=1\n", values(logging=0)),
                After({"replace": ["HumanRace=1", "HumanRace=0"]}, values(human=0, logging=0)),
            ),
            "logging stays on while the switches turn over": (
                Before("[Settings]\nbLogging=1\n", values()),
                After({"text": self.ALL_TURNED.format(1)}, values(human=0, crew=1, teammate=1)),
            ),
            "file deleted while logging is on": (
                Before(self.ALL_TURNED.format(1), values(human=0, crew=1, teammate=1)),
                After({"delete": True}, values(logging=0), exists=False),
            ),
            "file deleted while logging is off": (
                Before(self.ALL_TURNED.format(0), values(human=0, crew=1, teammate=1, logging=0)),
                After({"delete": True}, values(logging=0), exists=False),
            ),
            "file made where there was none": (
                Before(None, values(logging=0)),
                After({"text": "[Settings]\nbLogging=1\nbDynamicallySwitchMenuModel=0\n"}, values(switch=0)),
            ),
        }
        for name, (before, after) in cases.items():
            with self.subTest(name):
                result = H.run(
                    rule_world(
                        before.ini,
                        [
                            {"event": "message", "type": 2},
                            {"event": "modelSetup"},
                            dict(after.edit, event="ini"),
                            {"event": "gameLoad"},
                            {"event": "modelSetup"},
                        ],
                    )
                )
                assert_clean(self, result)
                self.assertEqual(result["events"][2]["exists"], after.exists)
                self.assertEqual((result["events"][3]["sinks"], result["events"][3]["answers"]), (1, [0]))

                startup = [POST_DATA_LOAD] + settings_lines(**before.settings, file=before.ini is not None)
                load = settings_lines(**after.settings, old_logging=before.settings["logging"], file=after.exists)
                lines = plugin_lines(result)
                self.assertEqual(lines[: len(startup)], startup)
                rest = lines[len(startup) :]
                self.assertEqual([line for line in rest if line[0] == "ReloadSettings"], load)
                # The load's lines stand between those of the two set-ups.
                at = next((i for i, line in enumerate(rest) if line[0] == "ReloadSettings"), len(rest))
                self.assertEqual(rest[at : at + len(load)], load)
                self.assert_set_up_applied(result["events"][1], rest[:at], before.settings)
                self.assert_set_up_applied(result["events"][4], rest[at + len(load) :], after.settings)

    def test_a_load_before_the_post_data_load_message_reaches_no_sink(self):
        result = H.run(
            rule_world(
                "[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n",
                [
                    {"event": "gameLoad"},
                    {"event": "message", "type": 2},
                    {"event": "gameLoad"},
                    {"event": "modelSetup"},
                ],
            )
        )
        assert_clean(self, result)
        early, _, late, setup = result["events"]
        self.assertEqual((early["sinks"], early["answers"], early["calls"]), (0, [], {}))
        self.assertEqual((late["sinks"], late["answers"]), (1, [0]))
        lines = plugin_lines(result)
        self.assertEqual(
            [line for line in lines if line[0] in {"HandleOnPostDataLoad", "ReloadSettings"}],
            [POST_DATA_LOAD] + settings_lines(crew=1) * 2,
        )
        self.assertEqual(lines[0], POST_DATA_LOAD)
        self.assertEqual(picked_mask(setup), HUMAN | CREW)


if __name__ == "__main__":
    unittest.main()
