"""The shared crew-member scenario (a companion three units away, in dialogue) and what the
container menu's model shows of her once the plugin has switched to her."""
import scenario

CREW = scenario.load_example("crew-member")
TARGET, TARGET_BASE = int(CREW["actors"][0]["formId"], 16), int(CREW["actors"][0]["baseFormId"], 16)
TARGET_ARMOUR = CREW["actors"][0]["armour"]
# The model actor's keywords as the game sets it up (the sim adds the human keyword, the animation
# start the face it is passed), and after a switch: faces removed, the neutral one added.
GAME_FACE = CREW["menuActor"]["keywords"] + ["ActorTypeHuman", "AnimFaceArchetypeMenu"]
NEUTRAL_FACE = [k for k in GAME_FACE if "AnimFace" not in k] + ["AnimFaceArchetypeNeutral"]


def assert_shows_her(test, setup):
    """A set-up whose model became her (base, armour, neutral face), each of the game's three
    callees called once on the way."""
    test.assertEqual(setup["npcBase"], TARGET_BASE)
    test.assertEqual(setup["menuActorArmour"], TARGET_ARMOUR)
    test.assertEqual(setup["menuActorKeywords"], NEUTRAL_FACE)
    test.assertEqual([len(calls) for calls in setup["callees"].values()], [1, 1, 1])
