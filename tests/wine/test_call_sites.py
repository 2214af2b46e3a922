"""Call sites checked before anything is written: a site holding something else or overwritten by
another mod gets one box naming the cause and stays unhooked; a redirected call is chained to.
brevanth-check predicts each failing site from Starfield.exe alone."""
import json
import os
import re
import shutil
import subprocess
import unittest
from pathlib import Path

import pefile

import scenario
from crew_member import CREW, GAME_FACE, assert_shows_her
from plugin_checks import H, assert_clean, reload_summaries
from scenario import PLAYER, PLAYER_BASE

POST_DATA_LOAD = {"event": "message", "type": 2}
SET_UP = {"event": "modelSetup"}
SESSION = [POST_DATA_LOAD, SET_UP, {"event": "gameLoad"}, SET_UP]
SITES = ("0x1B", "0xC7", "0xE9")
HOOKS = {"0x1B": "IsTESNPC", "0xC7": "InitAnimations", "0xE9": "CopyEquippedArmors"}
CAPTION = "Brevanth - SFSE Plugin by Oskelind v3.0"


def box(cause, todo):
    """The site box: its cause, that the game goes on, and what to do."""
    return (
        cause + "\n\nThe game goes on without Brevanth: the container menu shows your own character, as it does "
        "without Brevanth.\n\nWhat to do: " + todo + ' The log file "Brevanth - SFSE Plugin by Oskelind.log" names '
        "what was found."
    )


def mod_box(who, hint=""):
    return box(
        "Another mod has changed the game code that Brevanth needs: where Brevanth hooks the game, it found a jump "
        f"into {who} in place of the game's call.",
        "try the game without that mod." + hint,
    )


# 1.14.70, a version Brevanth is made for: its code, or the address library, is not the game's.
BOX = box(
    "Brevanth 3.0 is made for game version 1.14.70, but the game function it changes looks different here. Either "
    "the address library does not belong to this game, or the game's files are modified.",
    "verify the game's files in Steam, and install the address library for exactly 1.14.70.",
)
# Game 1.15.222's extender loads only records independent by its newer rules (address
# independence 4): a Brevanth copy so marked reaches the site check.
OTHER_VERSION = {"gameVersion": "1.15.222.0", "plugin": {"record": {"addressIndependence": 4}}}
OTHER_VERSION_BOX = box(
    "This game's code is not what Brevanth 3.0 was made for: the game function it changes looks different in game "
    "version 1.15.222.0.",
    "install a Brevanth release made for game version 1.15.222.0 (Brevanth 3.0 is made for 1.14.70 and 1.14.74), or "
    "remove Brevanth. If another mod changes the container menu's model, try the game without that mod.",
)
FIND_IT = " To find it, take the other plugins out of Data\\SFSE\\Plugins one at a time."
DORMANT = "no hook is written; Brevanth stays dormant and the game runs as without it"
NO_CALL = re.escape("that is no call (E8)")
INTO_DATA = r"its call leads to 0x[0-9A-F]+, into the game's image but outside its code"
INTO_NO_CODE = r"its call leads to 0x[0-9A-F]+, outside the game's image and into no committed, executable memory"
JUMP_INTO_CODE = re.escape("its jump (E9) leads to ") + "0x[0-9A-F]+, into the game's code"


def jump_out(where):
    return (
        re.escape("its jump (E9) leads to ")
        + "0x[0-9A-F]+, "
        + re.escape(f"into {where}: another mod has written it in place of the game's call")
    )


# Each way a site can fail: the site, why the plugin refuses it, the box, other-version fields.
FOREIGN = [
    ("a NOP'd call", {"0xC7": "nop"}, {"0xC7": NO_CALL}, BOX, {}),
    ("a jump into the game's code", {"0x1B": "jmp"}, {"0x1B": JUMP_INTO_CODE}, BOX, {}),
    ("a call into the game's data", {"0xE9": "dataCall"}, {"0xE9": INTO_DATA}, BOX, {}),
    ("a call into reserved memory", {"0x1B": "uncommittedCall"}, {"0x1B": INTO_NO_CODE}, BOX, {}),
    ("a call into writable memory", {"0xC7": "writableCall"}, {"0xC7": INTO_NO_CODE}, BOX, {}),
    # The host reads no further than the image when it describes the site.
    ("a call into the image's last 3 bytes", {"0xE9": "imageEndCall"}, {"0xE9": INTO_DATA}, BOX, {}),
    (
        "every site, each its own way",
        {"0x1B": "dataCall", "0xC7": "jmp", "0xE9": "nop"},
        {"0x1B": INTO_DATA, "0xE9": NO_CALL, "0xC7": JUMP_INTO_CODE},
        BOX,
        {},
    ),
    ("one site redirected, one NOP'd", {"0x1B": "redirected", "0xE9": "nop"}, {"0xE9": NO_CALL}, BOX, {}),
    ("a NOP'd call in another game version", {"0xC7": "nop"}, {"0xC7": NO_CALL}, OTHER_VERSION_BOX, OTHER_VERSION),
    # Another mod's jump: its hook would be cut out. It is the cause the box names, before any other.
    (
        "another mod's jump into its module",
        {"0xE9": "jumpIntoModule"},
        {"0xE9": jump_out("RedirectProbe.dll")},
        mod_box("RedirectProbe.dll"),
        {},
    ),
    (
        "another mod's jump into memory of no module",
        {"0xC7": "jumpOut"},
        {"0xC7": jump_out("memory outside any module")},
        mod_box("another mod (its code lies in memory outside any module)", FIND_IT),
        {},
    ),
    (
        "another mod's jump and a NOP'd call",
        {"0x1B": "nop", "0xC7": "jumpIntoModule"},
        {"0x1B": NO_CALL, "0xC7": jump_out("RedirectProbe.dll")},
        mod_box("RedirectProbe.dll"),
        {},
    ),
    (
        "another mod's jump in another game version",
        {"0xE9": "jumpIntoModule"},
        {"0xE9": jump_out("RedirectProbe.dll")},
        mod_box("RedirectProbe.dll"),
        OTHER_VERSION,
    ),
]
RUN_TIME_ONLY = ("redirected", "jumpOut", "jumpIntoModule")  # another mod's memory exists only in the running game
MENU_MODEL_SETUP_ID = 138791
NATIVE_CHECK = Path(os.environ.get("BREVANTH_BIN") or H.win.parent / "bin") / "brevanth-check"
VERSIONLIB = NATIVE_CHECK.parent / "versionlib"
LIBRARY = Path("Data") / "SFSE" / "Plugins" / "versionlib-1-14-70-0.bin"
SITE_LINE = re.compile(r"the call site 138791\+(0x[0-9A-F]+) \((\w+)\) holds ((?:[0-9A-F]{2} ?){5}): (.*)")


def world(sites, events=SESSION, **fields):
    return dict(CREW, menuModel={"sites": sites}, events=events, **fields)


def site_errors(result):
    """The error lines of failing sites: {site: (hook, bytes, why)}, in the order written."""
    found = {}
    for text in scenario.log_texts(result, level="error"):
        match = SITE_LINE.fullmatch(text)
        if match:
            found[match[1]] = (match[2], match[3], match[4])
    return found


class ForeignSites(unittest.TestCase):
    def test_each_ends_in_one_box_with_nothing_written_and_the_game_unhooked(self):
        for name, sites, reasons, shown, fields in FOREIGN:
            with self.subTest(name):
                result = H.run(world(sites, **fields))
                assert_clean(self, result, finished=False)
                self.assertTrue(result["finished"])
                self.assertEqual([e["completed"] for e in result["events"]], [True] * 4)
                self.assertEqual(result["messageBoxes"], [{"caption": CAPTION, "text": shown}])

                # One error line per failing site, in hook order, naming its bytes; then the line
                # that says nothing was written.
                errors = site_errors(result)
                self.assertEqual(list(errors), [s for s in ("0x1B", "0xE9", "0xC7") if s in reasons])
                start = result["events"][0]
                for site, (hook, held, why) in errors.items():
                    self.assertEqual(hook, HOOKS[site])
                    self.assertRegex(why, "^" + reasons[site] + "$")
                    self.assertEqual(held, start["sites"]["bytes"][site])  # what it read is still there
                self.assertEqual(scenario.log_texts(result, level="error")[-1], DORMANT)

                # Nothing written or allocated, no hook ran: the model is the player's.
                self.assertEqual(start["extender"]["allocations"], [])
                for site in SITES:
                    if site not in sites:
                        self.assertFalse(start["sites"][site]["hooked"], site)
                for setup in (result["events"][1], result["events"][3]):
                    self.assertEqual(setup["calls"], {})
                    self.assertEqual(setup["npcBase"], PLAYER_BASE)
                    self.assertEqual(setup["menuActorKeywords"], GAME_FACE)
                    self.assertEqual(setup["callees"]["armour"][0]["actor"], PLAYER)
                self.assertFalse(
                    any(f in ("IsTESNPC", "InitAnimations", "CopyEquippedArmors") for f, *_ in _plugin(result))
                )
                # The sink is registered before the sites are checked: loads still reload.
                self.assertEqual(result["events"][2]["sinks"], 1)
                self.assertEqual(len(reload_summaries(result)), 2)

    def test_the_lines_are_written_with_logging_off(self):
        result = H.run(dict(world({"0xC7": "nop"}), ini="[Settings]\nbLogging=0\n"))
        self.assertEqual(list(site_errors(result)), ["0xC7"])
        self.assertEqual(scenario.log_texts(result, level="error")[-1], DORMANT)
        self.assertEqual(result["messageBoxes"], [{"caption": CAPTION, "text": BOX}])


class HostField(unittest.TestCase):
    def test_a_site_or_mode_the_host_does_not_know_is_refused(self):
        for sites, named in [({"0x1C": "nop"}, "no call site 0x1C"), ({"0x1B": "nope"}, 'unknown mode "nope"')]:
            with self.subTest(sites=sites):
                result = H.run({"menuModel": {"sites": sites}})
                self.assertEqual(result["exitCode"], 2)
                self.assertIn(named, result["error"])


def _plugin(result):
    return [(line["function"], line["level"], line["text"]) for line in result["log"]["lines"] if line["function"]]


class RedirectedSites(unittest.TestCase):
    def test_a_site_another_mod_redirected_is_named_and_chained_to(self):
        cases = [(site, "redirected", "memory outside any module") for site in SITES]
        cases.append(("0xE9", "redirectedIntoModule", "RedirectProbe.dll"))
        # Another mod's memory right at the image's end: its first byte is outside the image.
        cases.append(("0xC7", "redirectedAtImageEnd", "memory outside any module"))
        for site, mode, where in cases:
            with self.subTest(site=site, mode=mode):
                result = H.run(world({site: mode}))
                assert_clean(self, result)
                self.assertIn(
                    (
                        "CheckHookSites",
                        "info",
                        f"the call site 138791+{site} ({HOOKS[site]}) already calls into {where}, "
                        "not the game's code: another mod has hooked it, and Brevanth's hook calls on to it",
                    ),
                    _plugin(result),
                )
                start = result["events"][0]
                self.assertEqual({s: start["sites"][s]["module"] for s in SITES}, dict.fromkeys(SITES, "Brevanth.dll"))
                # Brevanth's hook ran and called on through the other mod's jump to the game's callee.
                for setup in (result["events"][1], result["events"][3]):
                    assert_shows_her(self, setup)


class CheckPredicts(unittest.TestCase):
    """Given Starfield.exe with the host's site bytes, brevanth-check names the same sites with the
    plugin's own lines and predicts its box."""

    def offline(self, result, sites):
        """A played run's folder, its Starfield.exe given the host's site bytes, checked by the
        native tool."""
        game = Path(result["gameDir"])
        for name in ["sfse_loader.exe", "sfse_1_14_70.dll"]:
            (game / name).write_bytes(b"")
        exe = game / "Starfield.exe"
        image = bytearray(exe.read_bytes())
        pe = pefile.PE(data=bytes(image), fast_load=True)
        dump = subprocess.run(
            [str(VERSIONLIB), "dump", str(game / LIBRARY)], capture_output=True, text=True, check=True
        )
        function = int(dict(line.split() for line in dump.stdout.splitlines())[str(MENU_MODEL_SETUP_ID)], 16)
        for site in sites:
            at = pe.get_offset_from_rva(function + int(site, 16))
            image[at : at + 5] = bytes.fromhex(result["events"][0]["sites"]["bytes"][site])
        pe.close()
        exe.unlink()  # a hard link to the built host: never write into it
        exe.write_bytes(bytes(image))
        run = subprocess.run([str(NATIVE_CHECK), "--json", str(game)], capture_output=True, text=True, timeout=60)
        shutil.rmtree(game)
        return run.returncode, json.loads(run.stdout)

    def test_each_failing_site_is_a_problem_with_the_plugins_words(self):
        for name, sites, reasons, shown, fields in FOREIGN:
            if fields or any(mode in RUN_TIME_ONLY for mode in sites.values()):
                continue
            with self.subTest(name):
                result = H.run(world(sites, events=[POST_DATA_LOAD]))
                code, report = self.offline(result, sites)
                self.assertEqual(code, 1)
                self.assertFalse(report["starts"])
                self.assertEqual(report["box"], shown)
                self.assertEqual(report["verdict"], "Brevanth will leave the game alone after the box: " + shown)
                lines = [c["text"] for c in report["checks"] if c["check"] == "call sites"]
                self.assertEqual([c["status"] for c in report["checks"] if c["check"] == "call sites"], ["problem"])
                self.assertTrue(lines[0].startswith(shown.replace("\n\n", " ")), lines[0])
                # Each site's text is the plugin's own error line for it, target address included.
                plugin = {
                    f"0x{int(m[1], 16):X}": m[0] for m in map(SITE_LINE.fullmatch, scenario.log_texts(result)) if m
                }
                self.assertEqual(
                    {s["site"].split("+")[1]: s["text"] for s in report["callSites"] if not s["hookable"]}, plugin
                )
                self.assertEqual(
                    [(s["site"], s["hook"], s["hookable"]) for s in report["callSites"]],
                    [(f"138791+{s}", HOOKS[s], s not in reasons) for s in ("0x1B", "0xE9", "0xC7")],
                )
                # The report meets the start-up's stages in the order the plugin's log does.
                texts = scenario.log_texts(result)
                first_site = next(i for i, t in enumerate(texts) if SITE_LINE.fullmatch(t))
                self.assertLess(texts.index("<<<<< reloaded settings"), first_site)
                stages = [
                    c["check"] for c in report["checks"] if c["check"] in ("identifiers", "settings", "call sites")
                ]
                self.assertEqual(sorted(stages, key=["identifiers", "settings", "call sites"].index), stages)

    def test_the_games_own_sites_pass(self):
        result = H.run(dict(CREW, events=[POST_DATA_LOAD]))
        code, report = self.offline(result, {})
        self.assertEqual(code, 0, report)
        self.assertEqual([c["status"] for c in report["checks"] if c["check"] == "call sites"], ["ok"])
        self.assertTrue(all(s["hookable"] and s["bytes"].startswith("E8 ") for s in report["callSites"]))
