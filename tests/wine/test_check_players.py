"""brevanth-check where players run it: each played scenario's log told in sentences by both builds,
stale logs, a dropped file, letter case, nested installs, a second DLL copy, the messages' words."""
import json
import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

import scenario
import test_check as base
from plugin_checks import H, assert_clean

PLUGINS = base.PLUGINS


def told(log_file):
    """The Linux build's story of a log file given with --log."""
    run = subprocess.run(
        [str(base.NATIVE), "--json", "--log", str(log_file)], capture_output=True, text=True, timeout=60
    )
    return run.returncode, json.loads(run.stdout)


def exe(args, cwd):
    run = H.prefix.run([str(base.EXE), *args], cwd=cwd)
    return run.returncode, run.stdout.decode("utf-8")


def assert_in_order(test, story, sentences):
    text = "\n".join(story)
    at = 0
    for sentence in sentences:
        found = text.find(sentence, at)
        test.assertNotEqual(found, -1, f"{sentence!r} not found after {at} in:\n{text}")
        at = found + len(sentence)


def ini(**switches):
    return "[Settings]\n" + "".join(f"{k}={v}\n" for k, v in dict(dict(bLogging=1), **switches).items())


class TheLogTold(unittest.TestCase):
    def test_the_logs_of_the_hosts_scenarios(self):
        near = {"name": "Sam Coe", "position": [3, 0, 0], "inDialogue": True}
        far = {"name": "Vasco", "position": [30, 0, 0], "inDialogue": True}
        mismatch = {"addressLibrary": {"mode": "mismatched", "version": "1.14.74.0"}}
        cases = [
            (
                "the crew member shown",
                scenario.load_example("demo"),
                [
                    "Settings in effect: bDialogueTargetMustHaveHumanRace=1, bDialogueTargetMustHaveCrewKeyword=1, "
                    "bDialogueTargetMustBePlayerTeammate=0, bDynamicallySwitchMenuModel=1, bLogging=1.",
                    "A container menu showed Ilse Marrow, with a neutral face, in that actor's armour.",
                    "No stop is logged",
                ],
            ),
            (
                "each actor passed over by name",
                {
                    "ini": ini(bDialogueTargetMustBePlayerTeammate=1),
                    "actors": [far, near],
                    "events": [{"event": "message", "type": 2}, {"event": "modelSetup"}],
                },
                [
                    "A container menu showed the player: nobody fit. Passed over: Sam Coe (not your teammate, and "
                    "bDialogueTargetMustBePlayerTeammate=1 asks for one); Vasco (too far away: more than 25 units)."
                ],
            ),
            (
                "the nearer one shown after one passed over",
                {
                    "actors": [far, dict(near, inDialogue=False, position=[1, 0, 0]), dict(near, name="Ilse")],
                    "events": [{"event": "message", "type": 2}, {"event": "modelSetup"}],
                },
                [
                    "A container menu showed Ilse, with a neutral face, in that actor's armour. "
                    "Passed over first: Sam Coe"
                ],
            ),
            ("no container menu", scenario.load_example("menu-closed"), ["no container menu was open"]),
            ("the player alone", scenario.load_example("player-alone"), ["nobody else was near"]),
            (
                "the switch off, then on after a game load",
                {
                    "ini": ini(bDynamicallySwitchMenuModel=0),
                    "actors": [near],
                    "events": [
                        {"event": "message", "type": 2},
                        {"event": "modelSetup"},
                        {"event": "ini", "replace": ["bDynamicallySwitchMenuModel=0", "bDynamicallySwitchMenuModel=1"]},
                        {"event": "gameLoad"},
                        {"event": "modelSetup"},
                    ],
                },
                [
                    "With bDynamicallySwitchMenuModel=0 Brevanth will do nothing",
                    "A container menu showed the player: bDynamicallySwitchMenuModel=0, so Brevanth does nothing.",
                    "After a game load the settings changed: bDynamicallySwitchMenuModel=1.",
                    "A container menu showed Sam Coe",
                ],
            ),
            (
                "logging off",
                {"ini": ini(bLogging=0), "events": [{"event": "message", "type": 2}, {"event": "modelSetup"}]},
                ["bLogging=0.", "Logging was turned off (bLogging=0): from here the log says nothing"],
            ),
            (
                "the box",
                dict(mismatch, events=[{"event": "message", "type": 2}]),
                ["The game stopped with the box: Address library version mismatch.\nRead-in: 1.14.74.0"],
            ),
        ]
        for name, fields, sentences in cases:
            with self.subTest(name):
                result = H.run(fields)
                self.assertTrue(result["log"]["exists"])
                code, start = told(H.prefix.log_path())
                self.assertEqual(code, 0)
                self.assertTrue(start["readable"])
                self.assertIsNone(start["age"], "a file given is told, not judged")
                assert_in_order(self, start["story"], sentences)
                # The Windows build, run in the game folder, finds the same log and tells the same.
                _, report = base.check_exe(Path(result["gameDir"]))
                self.assertEqual(report["lastStart"]["story"], start["story"])
                self.assertEqual(Path(report["lastStart"]["file"].replace("\\", "/")).name, H.prefix.log_path().name)

    def test_a_damaged_or_foreign_log_gets_an_answer(self):
        H.run(scenario.load_example("demo"))
        whole = H.prefix.log_path().read_bytes()
        scratch = Path(H.prefix.ensure().root) / "logs"
        scratch.mkdir(exist_ok=True)
        cases = [
            ("cut", whole[: len(whole) // 2 + 7], 0, "The log ends in the middle of a line"),
            (
                "bytes flipped",
                whole[:40] + b"\xff\x00garbage\r\n" + whole[40:],
                0,
                "lines are not lines of Brevanth's log",
            ),
            ("a foreign file", b"MZ\x90\x00" + bytes(range(256)), 1, "This is not Brevanth's log"),
            ("the extender's own log", b"SFSE runtime: initialize\nplugin loaded\n", 1, "This is not Brevanth's log"),
        ]
        for name, data, status, sentence in cases:
            with self.subTest(name):
                path = scratch / f"{name}.log"
                path.write_bytes(data)
                code, start = told(path)
                self.assertEqual(code, status)
                self.assertIn(sentence, "\n".join(start["story"]))
        run = subprocess.run([str(base.NATIVE), "--log", str(scratch)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, "a folder after --log is the game folder")


class StaleOrFresh(unittest.TestCase):
    def test_a_refused_start_leaves_the_old_log_and_the_check_says_so(self):
        base.lay_out(scenario.load_example("demo"))
        log = H.prefix.log_path()
        before = log.read_bytes()
        # The extender refuses Brevanth: the plugin never runs, the last start's log stays.
        refused, game = base.lay_out(
            dict(scenario.load_example("demo"), plugin={"record": {"recordVersion": 0}}), keep_log=True
        )
        self.assertFalse(refused["plugin"]["loaded"])
        self.assertEqual(log.read_bytes(), before)
        _, report = base.check_exe(game)
        self.assertEqual(report["lastStart"]["age"], "stale")
        self.assertIn("will not load Brevanth from this folder as it is now", report["lastStart"]["ageWhy"])
        self.assertIn("A container menu showed Ilse Marrow", "\n".join(report["lastStart"]["story"]))

        # A start that loads Brevanth: the extender's log, written at its start, is older than the plugin's.
        result, game = base.lay_out(scenario.load_example("demo"))
        extender_log = log.parent / "sfse.txt"
        extender_log.write_text("")
        written = log.stat().st_mtime
        for offset, age, why in (
            (-60, "fresh", "its log sfse.txt is older"),
            (3 * 3600, "unknown", "sfse.txt was written 3 hours after this log's last line"),
        ):
            os.utime(extender_log, (written + offset, written + offset))
            _, report = base.check_exe(game)
            self.assertEqual((report["lastStart"]["age"], why in report["lastStart"]["ageWhy"]), (age, True), report)
        # A plugin installed after the log was written.
        plugin = game / PLUGINS / "Brevanth.dll"
        os.utime(plugin, (time.time() + 60, time.time() + 60))
        _, report = base.check_exe(game)
        self.assertEqual(report["lastStart"]["age"], "stale")
        extender_log.unlink()


class WherePlayersRunIt(unittest.TestCase):
    def test_a_dropped_file_or_a_start_inside_the_game_folder(self):
        result, game = base.lay_out()
        assert_clean(self, result)
        plugins = game / PLUGINS
        for args, cwd in (
            ([base.windows(plugins / "Brevanth.dll")], "/"),
            ([base.windows(game / "Starfield.exe")], "/"),
            ([base.windows(plugins)], "/"),
            ([], plugins),
        ):
            with self.subTest(args=args, cwd=str(cwd)):
                code, out = exe(["--json", *args], cwd)
                report = json.loads(out)
                self.assertEqual(
                    (code, report["gameDir"], report["verdict"]), (0, base.windows(game), "Brevanth will start")
                )
                self.assertEqual(report["checks"][0]["check"], "game folder")
        # The Linux build, started in the plugin folder.
        run = subprocess.run([str(base.NATIVE), "--json"], cwd=plugins, capture_output=True, text=True)
        self.assertEqual((run.returncode, json.loads(run.stdout)["gameDir"]), (0, str(game)))

    def test_letter_case_as_windows_ignores_it(self):
        result, game = base.lay_out()
        (game / "Data" / "SFSE" / "Plugins").rename(game / "Data" / "SFSE" / "plugins")
        (game / "Data" / "SFSE" / "plugins" / "Brevanth.ini").rename(
            game / "Data" / "SFSE" / "plugins" / "BREVANTH.INI"
        )
        (game / "Data").rename(game / "data")
        for (code, report), sep in ((base.check(game), "/"), (base.check_exe(game), "\\")):
            self.assertEqual((code, base.problems(report)), (0, []), report)
            self.assertEqual(report["settings"]["bLogging"], 1)
            # The findings name the files as they are read.
            texts = [c["text"] for c in report["checks"]]
            plugin = sep.join(["data", "SFSE", "plugins", ""])
            self.assertIn(f"{plugin}Brevanth.dll: Brevanth - SFSE Plugin by Oskelind 3.0.0", texts)
            self.assertTrue(any(t.startswith(f"{plugin}BREVANTH.INI at the next load") for t in texts), texts)

    def test_text_output_is_utf8(self):
        # Letters outside ASCII that the ANSI code page 1252 holds: the extender can use the folder.
        result, game = base.lay_out({"gameFolder": "Ærø Spiel €"})
        code, out = exe([base.windows(game / "Starfield.exe")], "/")
        self.assertEqual(code, 0)
        self.assertIn("game folder: " + base.windows(game) + " holds Starfield.exe", out)
        self.assertTrue(out.startswith("Brevanth will start"), out)


class Words(unittest.TestCase):
    def test_the_corrected_messages(self):
        result, game = base.lay_out()
        plugins = game / PLUGINS

        def texts(report):
            return [f'{c["check"]}: {c["text"]}' for c in report["checks"]]

        # steam_api64.dll missing: a Steam install lacking a file as likely as the Store build.
        (game / "steam_api64.dll").rename(game / "steam_api64.aside")
        _, report = base.check(game)
        self.assertIn("verify the game's files in Steam", base.problems(report)[0][1])
        (game / "steam_api64.aside").rename(game / "steam_api64.dll")

        # The installed extender's version is not claimed: its files here carry none.
        _, report = base.check(game)
        self.assertIn(
            "the installed one's version is not known (sfse_1_14_70.dll has no readable version resource)",
            "\n".join(texts(report)),
        )
        self.assertNotIn("which 0.2.13.0 satisfies", "\n".join(texts(report)))
        # An absent file is not found, not a file without a version resource.
        (game / "sfse_1_14_70.dll").rename(game / "sfse_1_14_70.aside")
        _, report = base.check(game)
        self.assertIn("; sfse_1_14_70.dll not found", "\n".join(texts(report)))
        self.assertNotIn("version resource", "\n".join(texts(report)))
        (game / "sfse_1_14_70.aside").rename(game / "sfse_1_14_70.dll")

        # A second copy beside the plugin, by its name or by its record.
        shutil.copyfile(plugins / "Brevanth.dll", plugins / "Brevanth - Copy.dll")
        shutil.copyfile(plugins / "Brevanth.dll", plugins / "Other.DLL")
        _, report = base.check(game)
        self.assertEqual(
            sorted(t for c, t in base.problems(report)),
            [
                f"Data/SFSE/Plugins/{name} is another copy of Brevanth: the script extender loads every DLL in "
                f"Data/SFSE/Plugins, so both would run: delete {name}"
                for name in ("Brevanth - Copy.dll", "Other.DLL")
            ],
        )
        (plugins / "Brevanth - Copy.dll").unlink()
        (plugins / "Other.DLL").unlink()

        # A nested install: the zip unpacked into Data, named with each build's separators.
        nested = game / "Data" / "Data" / "SFSE" / "Plugins"
        nested.mkdir(parents=True)
        (plugins / "Brevanth.dll").rename(nested / "Brevanth.dll")
        for (code, report), sep in ((base.check(game), "/"), (base.check_exe(game), "\\")):
            self.assertEqual(code, 1)
            self.assertEqual(
                base.problems(report)[0][1],
                f"Data{sep}SFSE{sep}Plugins{sep}Brevanth.dll not found: Brevanth.dll lies in "
                f"Data{sep}Data{sep}SFSE{sep}Plugins: the zip was unpacked into Data instead of the game folder: "
                f"move the folder Data{sep}Data into the game folder, so that it merges with the game's own Data "
                "folder",
            )

        # A version mismatch names both versions.
        result, game = base.lay_out({"addressLibrary": {"mode": "mismatched", "version": "1.14.74.0"}})
        _, report = base.check(game)
        self.assertEqual(
            base.problems(report)[0][1],
            "Data/SFSE/Plugins/versionlib-1-14-70-0.bin is made for game version 1.14.74.0, "
            "and this game is 1.14.70.0: install the file made for your game version",
        )
        self.assertNotIn(".:", "\n".join(texts(report)))

    def test_usage_errors_under_json(self):
        for args, error in ((["--colour"], "unknown option --colour"), (["/nowhere"], "/nowhere does not exist")):
            run = subprocess.run([str(base.NATIVE), *args, "--json"], capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stderr), (2, ""))
            self.assertEqual(json.loads(run.stdout)["error"], error)
        run = subprocess.run([str(base.NATIVE), "--help"], capture_output=True, text=True)
        self.assertIn("First come one or two lines in plain words", run.stdout)


if __name__ == "__main__":
    unittest.main()
