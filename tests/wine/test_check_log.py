"""brevanth-check's story of the logs the host writes in cases players meet, from both builds, and
whether the log is the last start's (restored archive times, read-only log or folder, protection)."""
import os
import time
import unittest

import scenario
import test_check as base
from plugin_checks import H
from test_check_players import told

DEMO = scenario.load_example("demo")
CFA = r"HKLM\SOFTWARE\Microsoft\Windows Defender\Windows Defender Exploit Guard\Controlled Folder Access"


class TheStoryFirst(unittest.TestCase):
    def test_what_each_log_tells_first(self):
        cases = [
            (
                "a refused listener",
                dict(DEMO, extender={"refuseListener": True}),
                [
                    "The script extender refused Brevanth's listener, so Brevanth did nothing in this start. It does "
                    "that when plugins that come before Brevanth.dll in Data\\SFSE\\Plugins failed to load",
                    "The game's post-data-load message did arrive",
                ],
                ["update the script extender", "did not get as far as loading its data"],
            ),
            (
                "a missing crew keyword",
                dict(DEMO, missingForms=[0x2705E4]),
                [
                    "The game loaded its data, and Brevanth began its start-up.",
                    'The game stopped with Brevanth\'s box "ERROR: LoadStaticVariables()": a game object Brevanth '
                    "needs is missing: the crew keyword Crew_CrewTypeCompanion.\nWhat to do: check that the game's "
                    "master files are intact",
                ],
                ["set itself up", "is nullptr"],
            ),
            (
                "two copies",
                dict(DEMO, otherPlugins=[{"file": "Brevanth.dll_old"}]),
                [
                    "Two copies of Brevanth wrote this log (it records two start-ups)",
                    "The game loaded its data, and Brevanth began its start-up.",
                    "Settings in effect:",
                    "A container menu showed Ilse Marrow, with a neutral face, in that actor's armour.",
                ],
                ["with a neutral face, with a neutral face", "(2 times)", "read again"],
            ),
        ]
        for name, fields, first, never in cases:
            with self.subTest(name):
                result, game = base.lay_out(fields)
                self.assertTrue(result["log"]["exists"])
                _, start = told(H.prefix.log_path())
                story = start["story"]
                self.assertTrue(story[0].startswith("The start this log records began at"), story)
                for i, sentence in enumerate(first, 1):
                    self.assertTrue(story[i].startswith(sentence), f"sentence {i}:\n{story[i]}\nnot\n{sentence}")
                for words in never:
                    self.assertNotIn(words, "\n".join(story))
                _, report = base.check_exe(game)
                self.assertEqual(report["lastStart"]["story"], story)


class IsItTheLastStartsLog(unittest.TestCase):
    def test_an_unzipped_plugin_a_read_only_log_or_folder_and_protected_documents(self):
        _, game = base.lay_out(DEMO)
        log = H.prefix.log_path()
        extender_log = log.parent / "sfse.txt"
        extender_log.write_text("")
        written = log.stat().st_mtime
        os.utime(extender_log, (written - 60, written - 60))
        _, report = base.check_exe(game)
        self.assertEqual(report["lastStart"]["age"], "fresh", report["lastStart"])

        # Unzipped after the log, with the write time the DLL had in the zip, a day before.
        time.sleep(1.1)
        plugin = game / base.PLUGINS / "Brevanth.dll"
        os.utime(plugin, (written - 86400, written - 86400))
        _, report = base.check_exe(game)
        self.assertEqual(report["lastStart"]["age"], "stale", report["lastStart"])
        self.assertIn("Brevanth.dll was installed after this log's last line", report["lastStart"]["ageWhy"])
        # The game started since: the log is fresh again.
        _, game = base.lay_out(DEMO)
        os.utime(extender_log, (time.time() - 60, time.time() - 60))

        # A read-only log: no start can empty it.
        log.chmod(0o444)
        try:
            _, report = base.check_exe(game)
        finally:
            log.chmod(0o644)
        self.assertEqual(report["lastStart"]["age"], "stale", report["lastStart"])
        self.assertIn("the log file is read-only", report["lastStart"]["ageWhy"])

        # A log folder whose permissions keep the game out (Wine gives it those of the Unix folder).
        log.parent.chmod(0o555)
        try:
            _, report = base.check_exe(game)
        finally:
            log.parent.chmod(0o755)
        self.assertEqual(report["lastStart"]["age"], "stale", report["lastStart"])
        self.assertIn("its folder cannot be written", report["lastStart"]["ageWhy"])

        # Windows' protection of Documents, as its setting in the registry says.
        add = ["reg", "add", CFA, "/v", "EnableControlledFolderAccess", "/t", "REG_DWORD", "/d", "1", "/f"]
        self.assertEqual(H.prefix.run(add, cwd=game).returncode, 0)
        try:
            _, report = base.check_exe(game)
        finally:
            H.prefix.run(["reg", "delete", CFA, "/f"], cwd=game)
        self.assertEqual(report["lastStart"]["age"], "unknown", report["lastStart"])
        self.assertIn('"Controlled folder access" in Windows Security', report["lastStart"]["ageWhy"])


if __name__ == "__main__":
    unittest.main()
