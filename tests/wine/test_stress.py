"""Threads at once, bounded in rounds: sixteen threads resolving identifiers together, and game
loads rewriting the settings while another thread sets up the model again and again."""
import json
import unittest

import crew_member
import scenario
from address_library import decode_library, library_file
from crew_member import CREW, TARGET, TARGET_ARMOUR, TARGET_BASE
from plugin_checks import assert_clean, reload_summaries
from scenario import PLAYER, PLAYER_BASE

H = scenario.harness()
# The model's keywords, as tuples: outcomes are collected in sets.
GAME_FACE, NEUTRAL_FACE = tuple(crew_member.GAME_FACE), tuple(crew_member.NEUTRAL_FACE)
POST_DATA_LOAD = {"event": "message", "type": 2}
# Every identifier the plugin resolves.
PLUGIN_IDS = [
    86125,
    198219,
    36754,
    1870208,
    72986,
    35164,
    108949,
    106562,
    171601,
    170280,
    80343,
    106865,
    106384,
    1868757,
    34452,
    86218,
    211916,
    83208,
    178605,
    178609,
    138791,
    865059,
    878339,
    878338,
    825890,
    786265,
    786269,
]


class FirstResolutions(unittest.TestCase):
    """Each round a fresh game: a second module's sixteen threads resolve the plugin's identifiers
    at once; then the plugin starts on the mapping they left."""

    ROUNDS = 6

    def test_every_round_loads_once_and_every_thread_gets_the_same_addresses(self):
        seen = set()
        for round_ in range(self.ROUNDS):
            with self.subTest(round=round_):
                result = H.run(
                    dict(
                        CREW,
                        events=[
                            {
                                "event": "probe",
                                "dll": "IdProbe.dll",
                                "function": "ResolveTogether",
                                "argument": json.dumps({"threads": 16, "ids": PLUGIN_IDS}),
                            },
                            POST_DATA_LOAD,
                            {"event": "modelSetup"},
                        ],
                    )
                )
                assert_clean(self, result)
                out = result["events"][0]["result"]
                self.assertEqual((out["loads"], out["decoded"]), (1, True))
                offsets = dict(decode_library(library_file(result))["rows"])
                expected = [out["base"] + offsets[ident] for ident in PLUGIN_IDS]
                self.assertEqual(out["answers"], [expected] * 16)
                seen.add(tuple(expected))
                # The plugin found the table the threads left and works on it.
                self.assertEqual(result["events"][2]["npcBase"], TARGET_BASE)
        self.assertEqual(len(seen), 1)


def settings(state):
    switch, logging = state
    return f"[Settings]\nbLogging={logging}\nbDynamicallySwitchMenuModel={switch}\n"


# What one set-up may give: (NPC base, armour copied from, armour worn, model keywords). Switched,
# the target's base, armour and neutral face, unless a game load cleared the selection after hook 1:
# then the hooks still to come keep the game's own behaviour.
UNSWITCHED = (PLAYER_BASE, PLAYER, (), GAME_FACE)
SWITCHED = {
    (TARGET_BASE, TARGET, tuple(TARGET_ARMOUR), NEUTRAL_FACE),
    (TARGET_BASE, PLAYER, (), NEUTRAL_FACE),  # cleared between the face and the armour
    (TARGET_BASE, PLAYER, (), GAME_FACE),  # cleared before the face
}


def outcome(entry):
    return entry["npcBase"], entry["armourActor"], tuple(entry["menuActorArmour"]), tuple(entry["menuActorKeywords"])


class LoadsDuringSetUps(unittest.TestCase):
    """One thread sets up the model 4000 times while another sends game loads, flipping the
    settings file between two states before each load."""

    ROUNDS = 4000
    # The two states, as (bDynamicallySwitchMenuModel, bLogging); the session starts in the first.
    STATES = {
        "switch flips, logging stays on": ((1, 1), (0, 1)),
        "switch and logging flip together": ((1, 1), (0, 0)),
    }

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        for name, (on, off) in cls.STATES.items():
            cls.results[name] = H.run(
                dict(
                    CREW,
                    ini=settings(on),
                    events=[
                        POST_DATA_LOAD,
                        {"event": "loadsDuringSetUps", "rounds": cls.ROUNDS, "texts": [settings(off), settings(on)]},
                    ],
                ),
                timeout=240,
            )

    def test_nothing_crashes_hangs_or_is_left_over(self):
        for name, result in self.results.items():
            with self.subTest(name):
                assert_clean(self, result)
                race = result["events"][1]
                self.assertEqual(race["setUps"], self.ROUNDS)
                self.assertGreater(race["loads"], 1)  # the premise: loads arrived during the set-ups
                self.assertEqual(sum(o["count"] for o in race["outcomes"]), self.ROUNDS)

    def test_each_set_up_follows_one_of_the_two_settings_states(self):
        for name, result in self.results.items():
            with self.subTest(name):
                # A null armour actor is the next test's concern.
                outcomes = {outcome(o) for o in result["events"][1]["outcomes"] if o["armourActor"] is not None}
                self.assertEqual(outcomes - SWITCHED - {UNSWITCHED}, set())
                # Both states were in force at some time.
                self.assertIn(UNSWITCHED, outcomes)
                self.assertIn((TARGET_BASE, TARGET, tuple(TARGET_ARMOUR), NEUTRAL_FACE), outcomes)

    def test_the_armour_copy_is_never_handed_a_null_actor(self):
        for name, result in self.results.items():
            with self.subTest(name):
                nulls = sum(o["count"] for o in result["events"][1]["outcomes"] if o["armourActor"] is None)
                self.assertEqual(nulls, 0, "set-ups whose armour copy received a null actor")

    def test_every_reload_read_one_whole_state(self):
        for name, result in self.results.items():
            with self.subTest(name):
                summaries = {(s["bDynamicallySwitchMenuModel"], s["bLogging"]) for s in reload_summaries(result)}
                self.assertEqual(summaries, set(self.STATES[name]))


if __name__ == "__main__":
    unittest.main()
