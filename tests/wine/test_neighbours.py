"""Brevanth among other mods sharing the process, branch pool and hooked call sites: copies of
NeighbourProbe.dll (hooks, JMPs, pool use) and PluginProbe.dll (loads that answer false)."""
import re
import unittest

import scenario
from crew_member import CREW, TARGET, TARGET_BASE
from plugin_checks import assert_clean, plugin_lines
from scenario import PLAYER, PLAYER_BASE

H = scenario.harness()
SITES = ("0x1B", "0xC7", "0xE9")
SETUPS = 3
EVENTS = [{"event": "message", "type": 2}] + [{"event": "modelSetup"}] * SETUPS
MENU_ACTOR = 0xFF000800
OWN_STUBS = 66  # the extender's own hooks, first in the branch pool
STUBS = 3 * 14  # a neighbour's three stubs
HOOKS = ("IsTESNPC", "CopyEquippedArmors", "InitAnimations")
SETUP_FIELDS = ("npcBase", "results", "callees", "menuActorKeywords", "menuActorArmour")


def neighbour(file, **settings):
    return {"file": file, "dll": "NeighbourProbe.dll", "probe": settings}


def declining(file):
    return {"file": file, "dll": "PluginProbe.dll", "probe": {"answer": False, "senders": []}}


def seen(file):
    return {"event": "probe", "dll": f"Data\\SFSE\\Plugins\\{file}", "function": "Seen"}


def run(*others, events=EVENTS, **options):
    return H.run(dict(CREW, otherPlugins=list(others), events=list(events)), **options)


def hook_lines(result):
    """The hooks' own log lines, with addresses (which move with the modules loaded) left out."""
    return [
        (function, level, re.sub(r"(\[|address: )[0-9A-F]+", r"\1ADDR", text))
        for function, level, text in plugin_lines(result)
        if function in HOOKS
    ]


def setups(result):
    return [{k: e[k] for k in SETUP_FIELDS} for e in result["events"] if e["event"] == "modelSetup"]


def brevanth_block(result):
    """Where Brevanth's 256 bytes start in the branch pool."""
    return [a["offset"] for a in result["events"][0]["extender"]["allocations"] if a["size"] == 256]


class Alone(unittest.TestCase):
    def test_brevanths_block_follows_the_extenders_own_stubs_and_is_not_8_aligned(self):
        result = run()
        assert_clean(self, result)
        self.assertEqual(brevanth_block(result), [OWN_STUBS])
        self.assertNotEqual(OWN_STUBS % 8, 0)
        self.assertEqual(result["events"][1]["npcBase"], TARGET_BASE)
        for site in SITES:
            self.assertEqual(result["events"][-1]["sites"][site]["block"], "branchPool")


class SameSites(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.alone = run()

    def test_a_neighbour_before_or_after_brevanth_and_both_hooks_run_in_the_chains_order(self):
        # Before: it sorts first, hooks first, and Brevanth's hooks call on into its stubs, so it
        # sees what Brevanth hands on. After: its hooks come first and see the game's arguments.
        cases = [
            ("AaNeighbour.dll", "Brevanth.dll", OWN_STUBS + STUBS, [TARGET_BASE, MENU_ACTOR, TARGET]),
            ("ZzNeighbour.dll", "ZzNeighbour.dll", OWN_STUBS, [PLAYER_BASE, MENU_ACTOR, PLAYER]),
        ]
        for file, outermost, block, arguments in cases:
            with self.subTest(neighbour=file):
                result = run(neighbour(file), events=[*EVENTS, seen(file)])
                assert_clean(self, result)
                self.assertEqual(setups(result), setups(self.alone))
                self.assertEqual(hook_lines(result), hook_lines(self.alone))
                self.assertEqual(brevanth_block(result), [block])
                calls = result["events"][-1]["result"]["calls"]
                self.assertEqual(
                    {site: calls[site] for site in SITES}, dict(zip(SITES, ([a] * SETUPS for a in arguments)))
                )
                for site in SITES:
                    self.assertEqual(
                        result["events"][-2]["sites"][site],
                        {"hooked": True, "opcode": 0xE8, "block": "branchPool", "module": outermost},
                    )
                # A neighbour hooked first: Brevanth names where its stubs lie, and calls on to them.
                chained = [t for f, _, t in plugin_lines(result) if f == "CheckHookSites"]
                self.assertEqual(
                    chained,
                    [
                        f"the call site 138791+{site} ({hook}) already calls into the script extender's branch pool, "
                        "not the game's code: another mod has hooked it, and Brevanth's hook calls on to it"
                        for site, hook in zip(("0x1B", "0xE9", "0xC7"), HOOKS)
                    ]
                    if outermost == "Brevanth.dll"
                    else [],
                )

    def test_pool_space_taken_between_the_extenders_stubs_and_brevanths_request(self):
        result = run(neighbour("AaPool.dll", mode="pool", bytes=13))
        assert_clean(self, result)
        self.assertEqual(brevanth_block(result), [OWN_STUBS + 13])
        self.assertEqual(setups(result), setups(self.alone))
        self.assertEqual(hook_lines(result), hook_lines(self.alone))

    def test_a_site_a_neighbour_overwrote_with_a_jmp_leaves_every_site_unwritten_and_shows_a_box(self):
        result = run(neighbour("AaJump.dll", mode="jump", site="0xC7"), timeout=20)
        self.assertEqual((result["exitCode"], result["crash"], result["faults"]), (0, None, []))
        self.assertEqual(len(result["messageBoxes"]), 1, result["messageBoxes"])
        # The box names the cause first: another mod, whose detour lies in the branch pool.
        self.assertTrue(
            result["messageBoxes"][0]["text"].startswith(
                "Another mod has changed the game code that Brevanth needs: where Brevanth hooks the game, it found "
                "a jump into another script-extender plugin (its code lies in the script extender's branch pool) in "
                "place of the game's call.\n\n"
            ),
            result["messageBoxes"][0]["text"],
        )
        self.assertIn("What to do: try the game without that mod.", result["messageBoxes"][0]["text"])
        self.assertNotIn("release made for", result["messageBoxes"][0]["text"])
        # The error line names where the jump leads.
        errors = scenario.log_texts(result, level="error")
        self.assertRegex(
            errors[0],
            r"^the call site 138791\+0xC7 \(InitAnimations\) holds E9( [0-9A-F]{2}){4}: its jump \(E9\) leads to "
            r"0x[0-9A-F]+, into the script extender's branch pool: another mod has written it in place of the game's "
            r"call$",
        )
        sites = result["events"][-1]["sites"]
        self.assertEqual([sites[s]["hooked"] for s in SITES], [False, True, False])
        self.assertEqual(sites["0xC7"]["opcode"], 0xE9)
        # The game runs unhooked: the player's model.
        self.assertEqual([s["npcBase"] for s in setups(result)], [PLAYER_BASE] * SETUPS)
        self.assertEqual(result["events"][0]["extender"]["allocations"], [])
        self.assertEqual(
            {k: v["outstanding"] for k, v in result["outstanding"].items()},
            {"fixedStrings": 0, "references": 0, "locks": 0},
        )


class FailedLoadsBefore(unittest.TestCase):
    def test_two_failed_loads_before_brevanth_leave_it_dormant(self):
        # Handles count the failed plugins; the extender's list, by which it judges a listener, no longer
        # holds them.
        for failures, registered in [(1, True), (2, False)]:
            with self.subTest(failures=failures):
                result = run(*(declining(f"A{i}.dll") for i in range(failures)))
                self.assertEqual(result["plugin"]["handle"], failures + 1)
                self.assertEqual(result["load"]["registrations"][0]["accepted"], registered)
                self.assertEqual((result["exitCode"], result["faults"]), (0, []))
                self.assertEqual(len(result["messageBoxes"]), 1)  # the extender's list of the failed plugins
                errors = scenario.log_texts(result, level="error")
                if registered:
                    self.assertEqual(result["events"][1]["npcBase"], TARGET_BASE)
                    self.assertNotIn("Failed to register messaging listener for SFSE", errors)
                else:
                    self.assertEqual(errors, ["Failed to register messaging listener for SFSE"])
                    self.assertEqual([s["npcBase"] for s in setups(result)], [PLAYER_BASE] * SETUPS)
                    self.assertFalse(any(result["events"][-1]["sites"][s]["hooked"] for s in SITES))
                    self.assertEqual(result["events"][0]["listeners"], 0)
                    self.assertEqual(result["events"][-1]["calls"], {})


if __name__ == "__main__":
    unittest.main()
