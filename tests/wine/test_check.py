"""brevanth-check on laid-out game folders: missing pieces, bad files, settings rules. Where the host
can play the folder, the check must predict what happened."""
import json
import os
import shutil
import subprocess
import unittest
from pathlib import Path

import scenario
from plugin_checks import H, assert_clean, refusal_boxes, reload_summaries

BIN = Path(os.environ.get("BREVANTH_BIN") or H.win.parent / "bin")
NATIVE = BIN / "brevanth-check"
VERSIONLIB = BIN / "versionlib"
EXE = H.win / "brevanth-check.exe"
PLUGINS = Path("Data") / "SFSE" / "Plugins"
LIBRARY = PLUGINS / "versionlib-1-14-70-0.bin"
RUNNING = "1.14.70.0"
OTHER = "1.14.74.0"
REFUSED = "Brevanth will not load: the script extender refuses it: "
START = {"events": [{"event": "message", "type": 2}]}
KEYS = [
    "bLogging",
    "bDialogueTargetMustHaveHumanRace",
    "bDialogueTargetMustHaveCrewKeyword",
    "bDialogueTargetMustBePlayerTeammate",
    "bDynamicallySwitchMenuModel",
]


def lay_out(fields=None, extender=True, **options):
    """Plays the start-up and returns its result and game folder, with the extender's files added
    (the host plays the extender itself and needs none). options: the harness run's (keep_log)."""
    fields = fields or {}
    result = H.run(dict(START, **fields), **options)
    game = Path(result["gameDir"])
    version = fields.get("gameVersion", RUNNING).rsplit(".", 1)[0].replace(".", "_")
    for name in ["sfse_loader.exe", f"sfse_{version}.dll"] if extender else []:
        (game / name).write_bytes(b"")
    return result, game


def check(game, *args):
    """The native tool's exit status and JSON report."""
    run = subprocess.run([str(NATIVE), "--json", *args, str(game)], capture_output=True, text=True, timeout=60)
    return run.returncode, json.loads(run.stdout)


def check_exe(game):
    """The Windows tool under Wine, run in the game folder as a player would run it."""
    run = H.prefix.run([str(EXE), "--json"], cwd=game)
    return run.returncode, json.loads(run.stdout.decode("utf-8"))


def with_offset(game, changes):
    """The folder's generated address library with some offsets changed, as a scenario's given file."""
    dump = subprocess.run([str(VERSIONLIB), "dump", str(game / LIBRARY)], capture_output=True, text=True, check=True)
    rows = dict(line.split() for line in dump.stdout.splitlines())
    rows.update({str(i): hex(o) for i, o in changes.items()})
    csv, out = game / "rows.csv", game / "changed.bin"
    csv.write_text("".join(f"{i},{o}\n" for i, o in rows.items()))
    subprocess.run([str(VERSIONLIB), "encode", str(csv), str(out), "--version", "1.14.70.0"], check=True)
    return {"addressLibrary": {"mode": "given", "hex": out.read_bytes().hex()}}


def check_without(game, name):
    """check() with the file name (below the game folder) set aside for the run."""
    aside = game / (name + ".aside")
    (game / name).rename(aside)
    try:
        return check(game)
    finally:
        aside.rename(game / name)


def problems(report):
    return [(c["check"], c["text"]) for c in report["checks"] if c["status"] == "problem"]


def notes(report):
    return [c["text"] for c in report["checks"] if c["status"] == "note"]


class WorkingFolder(unittest.TestCase):
    def test_the_check_and_the_plugin_agree_that_it_starts(self):
        result, game = lay_out()
        assert_clean(self, result)
        for code, report in (check(game), check_exe(game)):
            self.assertEqual(code, 0, report)
            self.assertEqual(problems(report), [])
            self.assertEqual(notes(report), [])
            self.assertEqual(report["verdict"], "Brevanth will start")
            self.assertTrue(report["starts"])
            self.assertIsNone(report["box"])
            self.assertEqual(report["settings"], {k: reload_summaries(result)[0][k] for k in KEYS})
        # The Windows build names the folder the plugin writes to: the prefix's Documents folder.
        _, report = check_exe(game)
        self.assertTrue(result["log"]["exists"])
        windows_log = report["log"].replace("\\", "/")
        self.assertTrue(windows_log.lower().startswith("c:/users/"), report["log"])
        self.assertTrue(
            H.prefix.log_path().as_posix().endswith(windows_log[len("c:") :]), (report["log"], H.prefix.log_path())
        )

    def test_a_folder_outside_the_ansi_code_page(self):
        # Brevanth handles the wide path; the real extender uses the ANSI functions, so the check warns.
        result, game = lay_out({"gameFolder": "日本語のゲーム"})
        assert_clean(self, result)
        windows_game = "Z:" + str(game).replace("/", "\\")
        verdict = (
            "Brevanth will not load: the script extender may fail to find its plugins: the game folder's path has "
            "characters outside the ANSI code page (1252)"
        )
        code, report = check(game)
        self.assertEqual((code, report["verdict"]), (1, verdict))
        self.assertEqual([c for c, _ in problems(report)], ["folder name"])
        # The Windows build, run in the folder and given it as its argument (wide, so it stays whole).
        for args, cwd in (([], game), ([windows_game], "/")):
            run = H.prefix.run([str(EXE), "--json", *args], cwd=cwd)
            report = json.loads(run.stdout.decode("utf-8"))
            self.assertEqual((run.returncode, report["verdict"], report["gameDir"]), (1, verdict, windows_game), args)

    def test_usage(self):
        game = H.prefix.game
        run = subprocess.run([str(NATIVE), "--help"], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertIn("usage: brevanth-check [--json] [--log [FILE]] [GAME]", run.stdout)
        # The help names every form the verdict's details line takes.
        help_words = " ".join(run.stdout.split())
        for start in (
            "Brevanth will not load: ",
            "the game will stop with the box: ",
            "leave the game alone after the box: ",
        ):
            self.assertIn(start, help_words)
        for args, why in (
            (["--colour"], "unknown option --colour"),
            ([str(game), str(game)], "one game folder only"),
            ([str(game / "nowhere")], f"{game / 'nowhere'} does not exist"),
        ):
            run = subprocess.run([str(NATIVE), *args], capture_output=True, text=True)
            self.assertEqual(run.returncode, 2, args)
            self.assertIn(why, run.stderr)
            self.assertEqual(run.stdout, "")


class MissingPieces(unittest.TestCase):
    def test_each_missing_piece(self):
        _, game = lay_out()
        cases = [
            ("Starfield.exe", "game", "Brevanth will not load: there is no Starfield.exe"),
            (
                "steam_api64.dll",
                "platform",
                "Brevanth will not load: the script extender does not start on the Microsoft Store build",
            ),
            (
                "sfse_loader.exe",
                "script extender",
                "Brevanth will not load: the script extender for this game version is not installed",
            ),
            (
                "sfse_1_14_70.dll",
                "script extender",
                "Brevanth will not load: the script extender for this game version is not installed",
            ),
            (
                str(PLUGINS / "Brevanth.dll"),
                "plugin",
                "Brevanth will not load: Data/SFSE/Plugins/Brevanth.dll is not installed",
            ),
            (str(LIBRARY), "address library", REFUSED + "disabled, address library needs to be updated"),
        ]
        for name, failing, verdict in cases:
            with self.subTest(missing=name):
                code, report = check_without(game, name)
                self.assertEqual(code, 1)
                self.assertEqual(problems(report)[0][0], failing, report)
                self.assertIn(Path(name).name, problems(report)[0][1])
                self.assertTrue(report["verdict"].startswith(verdict), report["verdict"])
                self.assertIsNone(report["box"])

    def test_after_the_first_stop_only_what_a_player_can_still_use(self):
        # After the first stop Brevanth's start-up is not checked; the extender's verdict on its
        # files, the settings and the log still are.
        _, game = lay_out()
        record = ["plugin", "record", "independence", "game version", "script extender version"]
        cases = [
            ("sfse_1_14_70.dll", ["game", "platform", "script extender", *record, "settings", "log"]),
            (str(PLUGINS / "Brevanth.dll"), ["game", "platform", "script extender", "plugin", "settings", "log"]),
            (
                str(LIBRARY),
                ["game", "platform", "script extender", *record[:3], "address library", *record[3:], "settings", "log"],
            ),
        ]
        for name, listed in cases:
            with self.subTest(missing=name):
                _, report = check_without(game, name)
                self.assertEqual(list(dict.fromkeys(c["check"] for c in report["checks"])), listed)

    def test_no_settings_file_still_starts_with_logging_off(self):
        result, game = lay_out({"ini": None})
        code, report = check(game)
        self.assertEqual(code, 0)
        self.assertEqual(report["settings"], {k: reload_summaries(result)[0][k] for k in KEYS})
        self.assertEqual(report["settings"]["bLogging"], 0)
        self.assertTrue(result["log"]["exists"], "the log is created at every start, also without the file")
        self.assertEqual(
            notes(report),
            [
                "Data/SFSE/Plugins/Brevanth.ini not found: the defaults hold and logging is off "
                "(bLogging=0 bDialogueTargetMustHaveHumanRace=1 bDialogueTargetMustHaveCrewKeyword=0 "
                "bDialogueTargetMustBePlayerTeammate=0 bDynamicallySwitchMenuModel=1)"
            ],
        )


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


class ExtenderDecision(unittest.TestCase):
    """The extender's record checks in its order: for each folder the check's verdict is the host's
    decision (a refusal with its text and box, the plugin's own box after loading, or a clean run)."""

    def assert_host_agrees(self, result, report):
        plugin = result["plugin"]
        if report["starts"]:
            self.assertTrue(plugin["loaded"], plugin)
            assert_clean(self, result)
        elif report["box"] is not None:
            self.assertTrue(plugin["loaded"], plugin)
            self.assertEqual(result["exitCode"], 1)
            self.assertTrue(
                result["messageBox"]["text"].endswith("): " + report["box"]), (result["messageBox"], report["box"])
            )
        else:
            self.assertFalse(plugin["loaded"], "the host loaded a plugin the check says will not load")
            self.assertIsNone(result["load"])
            # A plugin without a load entry is never loaded and not refused; one without a record
            # is refused in the extender's log only.
            refusal = plugin.get("refusal")
            boxed = refusal not in (None, "no version data")
            self.assertEqual(result["messageBoxes"], refusal_boxes(f"Brevanth.dll: {refusal}") if boxed else [])
            if report["verdict"].startswith(REFUSED):
                self.assertEqual(report["verdict"], REFUSED + refusal)

    def test_the_check_predicts_what_the_host_does(self):
        def record(**fields):
            return {"plugin": {"record": fields}}

        missing_file = "Failed to find address library file: \n"
        cases = [
            ("the record version is 2", record(recordVersion=2), "Brevanth will start", None),
            ("the record version is 0", record(recordVersion=0), REFUSED + "disabled, bad version data", "record"),
            ("no name", record(name=""), REFUSED + "disabled, no name specified", "record"),
            (
                "no address library",
                {"addressLibrary": {"mode": "missing"}},
                REFUSED + "disabled, address library needs to be updated",
                "address library",
            ),
            # Independent: the list is reported but not consulted.
            (
                "an independent record without this version",
                record(compatibleRuntimes=[OTHER]),
                "Brevanth will start",
                None,
            ),
            ("a dependent record with this version", record(structureIndependence=0), "Brevanth will start", None),
            (
                "a dependent record without this version",
                record(structureIndependence=0, compatibleRuntimes=[OTHER]),
                REFUSED + "disabled, incompatible with current version of the game",
                "game version",
            ),
            (
                "breaking reserved bits",
                record(reservedBreaking=1, compatibleRuntimes=[OTHER]),
                REFUSED + "disabled, incompatible with current version of the game",
                "game version",
            ),
            ("game version 1.14.74.0", {"gameVersion": OTHER}, "Brevanth will start", None),
            (
                "1.14.74.0 and a dependent record for 1.14.70.0",
                dict(record(structureIndependence=0, compatibleRuntimes=[RUNNING]), gameVersion=OTHER),
                REFUSED + "disabled, incompatible with current version of the game",
                "game version",
            ),
            (
                "a newer script extender",
                dict(record(seVersionRequired="0.2.13.1"), extender={"version": "0.2.13.0"}),
                REFUSED + "disabled, requires newer script extender",
                "script extender version",
            ),
            # The extender looks for the address library only when the record says it is used;
            # otherwise the plugin's own test meets the missing file.
            (
                "no address library, and the record does not say it uses one",
                dict(record(addressIndependence=1), addressLibrary={"mode": "missing"}),
                "the game will stop with the box: " + missing_file,
                "address library",
            ),
            (
                "no record exported",
                {"plugin": {"renameExport": ["SFSEPlugin_Version", "SFSEPlugin_Versiom"]}},
                "Brevanth will not load: the script extender cannot read the record",
                "plugin",
            ),
            (
                "no image",
                {"plugin": {"cut": 64}},
                "Brevanth will not load: the script extender cannot read the record",
                "plugin",
            ),
            (
                "no load entry",
                {"plugin": {"renameExport": ["SFSEPlugin_Load", "SFSEPlugin_Loaf"]}},
                "Brevanth will not load: the script extender cannot load Data\\SFSE\\Plugins\\Brevanth.dll: "
                "it exports no SFSEPlugin_Load",
                "plugin",
            ),
            # The record's checks come before the load entry: the refusal is the record's.
            (
                "no name and no load entry",
                {"plugin": {"record": {"name": ""}, "renameExport": ["SFSEPlugin_Load", "SFSEPlugin_Loaf"]}},
                REFUSED + "disabled, no name specified",
                "plugin",
            ),
            (
                "another machine",
                {"plugin": {"machine": 0xAA64}},
                "Brevanth will not load: the script extender cannot load Data\\SFSE\\Plugins\\Brevanth.dll: "
                "it is built for machine 0xAA64",
                "plugin",
            ),
            # Another machine is refused as the record is read, before the record's checks.
            (
                "another machine and no name",
                {"plugin": {"machine": 0xAA64, "record": {"name": ""}}},
                "Brevanth will not load: the script extender cannot load Data\\SFSE\\Plugins\\Brevanth.dll: "
                "it is built for machine 0xAA64",
                "plugin",
            ),
            # The real extender does not start here; the host still plays one, which misses the
            # Steam build's file.
            (
                "the Microsoft Store build",
                {"platform": "store"},
                "Brevanth will not load: the script extender does not start on the Microsoft Store build",
                "platform",
            ),
        ]
        for name, fields, verdict, failing in cases:
            with self.subTest(name):
                result, game = lay_out(fields)
                code, report = check_exe(game)
                self.assertTrue(report["verdict"].startswith(verdict), report["verdict"])
                self.assertEqual(code, 0 if report["starts"] else 1)
                self.assertEqual(problems(report)[0][0] if problems(report) else None, failing, problems(report))
                self.assertLessEqual(len([c for c in report["checks"] if c["check"] == "plugin"]), 1, report["checks"])
                self.assert_host_agrees(result, report)
                # The native build judges the same, with paths in Linux form.
                native_code, native = check(game)
                native_verdict = (
                    native["verdict"]
                    .replace(str(game / LIBRARY), windows(game / LIBRARY))
                    .replace(str(game), windows(game))
                    .replace("Data/SFSE/Plugins/", "Data\\SFSE\\Plugins\\")
                )
                self.assertEqual((native_code, native_verdict), (code, report["verdict"]))

    def test_each_failing_check_is_a_problem_and_the_first_is_the_refusal(self):
        fields = {
            "plugin": {
                "record": {
                    "recordVersion": 0,
                    "structureIndependence": 0,
                    "compatibleRuntimes": [OTHER],
                    "seVersionRequired": "0.3.0.0",
                }
            },
            "addressLibrary": {"mode": "missing"},
        }
        result, game = lay_out(fields)
        code, report = check(game)
        self.assertEqual(
            [c for c, _ in problems(report)], ["record", "address library", "game version", "script extender version"]
        )
        self.assertEqual(report["verdict"], REFUSED + "disabled, bad version data")
        self.assert_host_agrees(result, report)

    def test_a_game_brevanth_is_not_made_for_is_said_plainly_first(self):
        # 1.15: its script extender (sfse_1_15_222.dll, 0.2.18) binds the record to its list.
        unsupported = (
            "Brevanth 3.0 is made for game versions 1.14.70 and 1.14.74; this game is 1.15.222, "
            "and its script extender will not load Brevanth"
        )
        cases = [
            ({}, ["game version"]),
            ({"addressLibrary": {"mode": "missing"}}, ["address library", "game version"]),
        ]
        for fields, refusing in cases:
            with self.subTest(fields=fields):
                result, game = lay_out(dict(fields, gameVersion="1.15.222.0"))
                code, report = check(game)
                self.assertEqual(
                    (code, report["gameSupported"], report["verdict"]),
                    (1, False, "Brevanth will not load: " + unsupported),
                )
                found = problems(report)
                self.assertEqual([c for c, _ in found], ["game support", *refusing])
                self.assertTrue(
                    found[0][1].startswith(unsupported + " (sfse_1_15_222.dll reads its record"), found[0][1]
                )
                self.assertIn("play game version 1.14.70 or 1.14.74", found[0][1])
                self.assert_host_agrees(result, report)
        _, game = lay_out()
        self.assertIs(check(game)[1]["gameSupported"], True)


class BadFiles(unittest.TestCase):
    def test_a_game_without_a_product_version(self):
        # A Windows program without a version resource, and a file that is no program at all.
        _, game = lay_out()
        (game / "Starfield.exe").unlink()  # a link to the built host: never written through
        shutil.copyfile(H.win / "steam_api64.dll", game / "Starfield.exe")
        code, report = check_exe(game)
        windows_exe = "Z:" + str(game / "Starfield.exe").replace("/", "\\")
        self.assertEqual((code, problems(report)[0][0]), (1, "game"))
        self.assertEqual(
            report["box"],
            f'failed to read the game\'s product version: "{windows_exe}" has no readable version resource',
        )
        (game / "Starfield.exe").write_text("not a program")
        code, report = check(game)
        self.assertEqual(
            report["box"],
            f'failed to read the game\'s product version: "{game / "Starfield.exe"}" has no readable version resource',
        )

    def test_the_box_is_the_one_the_plugin_shows(self):
        header = bytes.fromhex("02000000") + bytes.fromhex("01000000 0e000000 46000000 00000000".replace(" ", ""))
        unhandled = header + bytes.fromhex("00000000 08000000 01000000") + bytes([0x08])
        cases = [
            ("version mismatch", {"addressLibrary": {"mode": "mismatched", "version": "1.14.74.0"}}),
            ("cut in the header", {"addressLibrary": {"mode": "truncated", "bytes": 10}}),
            ("cut in the entries", {"addressLibrary": {"mode": "truncated", "bytes": 40}}),
            ("unhandled type", {"addressLibrary": {"mode": "given", "hex": unhandled.hex()}}),
            ("format 3", {"addressLibrary": {"mode": "given", "hex": "03000000" + unhandled[4:].hex()}}),
            ("a function absent", {"addressLibrary": {"omit": [86125]}}),
            ("a variable absent", {"addressLibrary": {"omit": [878339]}}),
            # Needed only by a hook, and still resolved at start-up.
            ("the teammate test absent", {"addressLibrary": {"omit": [170280]}}),
        ]
        _, game = lay_out()
        dump = subprocess.run(
            [str(VERSIONLIB), "lookup", str(game / LIBRARY), "865059"], capture_output=True, text=True
        )
        data_offset = int(dump.stdout.split()[1], 16)
        cases += [
            # The form look-up is the first identifier the plugin resolves.
            ("a function outside the image", with_offset(game, {86125: 0x7FFFFFF0})),
            ("a function in data", with_offset(game, {86125: data_offset})),
            ("a variable outside the image", with_offset(game, {865059: 0x7FFFFFF0})),
            ("a variable in the image's headers", with_offset(game, {825890: 0x40})),
            ("pointer size 9", {"addressLibrary": {"patch": [{"at": 31, "hex": "09"}]}}),
            ("a count of 0", {"addressLibrary": {"mode": "given", "hex": unhandled[:28].hex() + "00000000"}}),
        ]
        for name, fields in cases:
            with self.subTest(name):
                result, game = lay_out(fields)
                box = result["messageBox"]
                self.assertIsNotNone(box, "the plugin did not stop")
                self.assertEqual(result["exitCode"], 1)
                code, report = check_exe(game)
                self.assertEqual(code, 1)
                self.assertFalse(report["starts"])
                # The box puts the plugin's source location before the message.
                self.assertTrue(box["text"].endswith("): " + report["box"]), (box["text"], report["box"]))
                self.assertEqual(report["verdict"], "the game will stop with the box: " + report["box"])
                self.assertIn(problems(report)[0][0], ("address library", "identifiers", "offsets"))
                # The native build gives the same box, with the file's path in Linux form.
                native_code, native = check(game)
                self.assertEqual(native_code, 1)
                windows_path = "Z:" + str(game / LIBRARY).replace("/", "\\")
                self.assertEqual(native["box"].replace(str(game / LIBRARY), windows_path), report["box"])


class SettingsRules(unittest.TestCase):
    """Each settings rule: the check's values are those of the plugin's first reload."""

    def test_each_rule(self):
        cases = [
            ("the shipped file", scenario.default_ini(), []),
            (
                "no bLogging",
                "[Settings]\nbDialogueTargetMustHaveCrewKeyword=1\n",
                ["bLogging has no value in [Settings]: logging is off"],
            ),
            (
                "an empty value",
                "[Settings]\nbLogging=1\nbDialogueTargetMustHaveHumanRace=\n",
                ["bDialogueTargetMustHaveHumanRace has no value in [Settings]: it keeps its default, 1"],
            ),
            (
                "another value",
                "[Settings]\nbLogging=1\nbDynamicallySwitchMenuModel=true\nbDialogueTargetMustHaveHumanRace=2\n",
                [
                    "bDialogueTargetMustHaveHumanRace=2 reads as 0: only 1 turns a switch on",
                    "bDynamicallySwitchMenuModel=true reads as 0: only 1 turns a switch on",
                    "bDynamicallySwitchMenuModel is 0: Brevanth will do nothing, every container menu shows the player",
                ],
            ),
            (
                "names without case, blanks, quotes",
                '[settings]\n  BLOGGING = 1 \nbDialogueTargetMustHaveHumanRace = "0"\r\n',
                [],
            ),
            (
                "another section",
                "[Other]\nbLogging=1\n[Settings]\nbLogging=1\nbDialogueTargetMustBePlayerTeammate=1\n"
                "[More]\nbDynamicallySwitchMenuModel=0\n",
                [
                    "line 2: bLogging is ignored: it is in [Other], not [Settings]",
                    "line 7: bDynamicallySwitchMenuModel is ignored: it is in [More], not [Settings]",
                ],
            ),
            (
                "before any section",
                "bLogging=1\n[Settings]\nbDialogueTargetMustHaveCrewKeyword=1\n",
                [
                    "bLogging has no value in [Settings]: logging is off",
                    "line 1: bLogging is ignored: it stands before [Settings]",
                ],
            ),
            (
                "the first of two",
                "[Settings]\nbLogging=1\nbLogging=0\n[Settings]\nbDynamicallySwitchMenuModel=0\n",
                [
                    "line 3: bLogging is ignored: an earlier [Settings] line or section gives it",
                    "line 5: bDynamicallySwitchMenuModel is ignored: an earlier [Settings] line or section gives it",
                ],
            ),
            (
                "an unknown key",
                "[Settings]\nbLoging=1\n; a comment\nnot a key\n",
                [
                    "bLogging has no value in [Settings]: logging is off",
                    "line 2: bLoging is ignored: Brevanth reads no such key",
                    "line 4: not a key is ignored: it is no key=value line",
                ],
            ),
            (
                "a comment after the value",
                "[Settings]\nbLogging=1 ; on\n",
                ["bLogging=1 ; on reads as 0: only 1 turns a switch on"],
            ),
            ("a byte-order mark", "\ufeff[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n", []),
        ]
        for name, ini, expected_notes in cases:
            with self.subTest(name):
                result, game = lay_out({"ini": ini})
                assert_clean(self, result)
                self.assertTrue(result["log"]["exists"], "the log is created at every start, logging on or off")
                code, report = check(game)
                self.assertEqual(code, 0)
                self.assertEqual(report["settings"], {k: reload_summaries(result)[0][k] for k in KEYS}, ini)
                self.assertEqual(notes(report), expected_notes)

    def test_each_encoding_and_byte(self):
        """Each byte variant turns bDialogueTargetMustHaveCrewKeyword (default 0) on or not, alike
        in the plugin and the check."""
        crew = "bDialogueTargetMustHaveCrewKeyword"
        bom = b"\xef\xbb\xbf"

        def ini(value, section="Settings", key=crew, end="\n"):
            return f"[{section}]{end}bLogging=1{end}{key}={value}{end}"

        def utf16(text, codec="utf-16-le", mark=b"\xff\xfe"):
            return mark + text.encode(codec)

        cases = [
            ("UTF-16 LE with a mark (Notepad's Unicode)", utf16(ini("1", end="\r\n")), 1),
            ("UTF-16 BE with a mark", utf16(ini("1", end="\r\n"), "utf-16-be", b"\xfe\xff"), 1),
            ("UTF-16 LE without a mark is read as ANSI", utf16(ini("1", end="\r\n"), mark=b""), 0),
            ("CR-only line ends", ini("1", end="\r").encode(), 1),
            ("a NUL in the middle of the key", ini("1", key="bDialogueTarget\0MustHaveCrewKeyword").encode(), 0),
            ("a NUL after the key", ini("1", key=crew + "\0x").encode(), 1),
            ("a NUL in the middle of the section name", ini("1", section="Sett\0ings").encode(), 0),
            ("a NUL after the section name", ini("1", section="Settings\0x").encode(), 1),
            ("a NUL inside a quoted value", ini('"1\0"').encode(), 0),
            ("a NUL after the value", ini("1\0junk").encode(), 1),
            ("byte 0x1A around the value", ini("\x1a1\x1a").encode(), 1),
            ("byte 0x1C after the value", ini("1\x1c").encode(), 0),
            ("a no-break space after the value", ini("1").encode().replace(b"=1", b"=1\xa0"), 0),
            ("a full-width one after a UTF-8 mark", bom + ini("\uff11").encode(), 1),
            ("a full-width one without the mark", ini("\uff11").encode(), 0),
            ("a subscript one after a UTF-8 mark", bom + ini("\u2081").encode(), 1),
            ("an ideographic space after a UTF-8 mark", bom + ini("\u30001").encode(), 0),
            ("a Kelvin sign for the K of the key", bom + ini("1", key=crew.replace("K", "\u212a")).encode(), 0),
            ("double quotes", ini('"1"').encode(), 1),
            ("single quotes", ini("'1'").encode(), 1),
            ("unmatched quotes", ini("\"1'").encode(), 0),
            ("blanks inside quotes", ini('" 1 "').encode(), 0),
            ("a comment after the value", ini("1 ; on").encode(), 0),
            ("a section name in blanks", ini("1", section=" Settings\t").encode(), 1),
            ("two marks", bom + bom + ini("1").encode(), 0),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                result, game = lay_out({"ini": None, "events": [{"event": "ini", "hex": data.hex()}] + START["events"]})
                assert_clean(self, result)
                summary = reload_summaries(result)[0]
                self.assertEqual(summary[crew], expected, "the variant does not show what it is for")
                code, report = check(game)
                self.assertEqual(code, 0)
                self.assertEqual(report["settings"], {k: summary[k] for k in KEYS})
                # One reading, one answer: a note never contradicts the value.
                for text in notes(report):
                    self.assertFalse(text.startswith(crew + "=") and expected == 1, text)

    def test_bytes_from_the_file_reach_the_terminal_escaped_and_cut(self):
        """Terminal control sequences and a 50 MB value are shown escaped and cut, the same in
        text and JSON."""
        value = "\x1b[2J\x1b]0;owned\x07"
        result, game = lay_out({"ini": f"[Settings]\nbLogging=1\nbDynamicallySwitchMenuModel={value}\n"})
        self.assertEqual(reload_summaries(result)[0]["bDynamicallySwitchMenuModel"], 0)
        run = subprocess.run([str(NATIVE), str(game)], capture_output=True, timeout=60)
        self.assertNotIn(b"\x1b", run.stdout)
        self.assertIn(b"bDynamicallySwitchMenuModel=\\x1b[2J\\x1b]0;owned\\x07 reads as 0", run.stdout)
        _, report = check(game)
        self.assertIn(
            "bDynamicallySwitchMenuModel=\\x1b[2J\\x1b]0;owned\\x07 reads as 0: only 1 turns a switch on", notes(report)
        )

        (game / PLUGINS / "Brevanth.ini").write_bytes(b"[Settings]\nbLogging=" + b"7" * 52428800 + b"\n")
        run = subprocess.run([str(NATIVE), str(game)], capture_output=True, timeout=120)
        line = next(x for x in run.stdout.decode().splitlines() if "bLogging=" in x and "reads as 0" in x)
        self.assertIn("7" * 64 + "… 52,428,800 bytes reads as 0", line)
        self.assertLess(len(run.stdout), 10000)


if __name__ == "__main__":
    unittest.main()
