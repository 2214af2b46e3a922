"""Bad input and faults around the plugin, end to end: odd settings files, null game objects,
extender faults, locked call sites, malformed address libraries, and what the plugin writes.
Every run must end without a crash, hang, game fault or leaked string, reference or lock."""
import hashlib
import os
import re
import struct
import unittest
from pathlib import Path

import scenario
from crew_member import CREW, GAME_FACE, NEUTRAL_FACE, TARGET, TARGET_BASE, assert_shows_her
from plugin_checks import assert_clean, reload_summaries
from scenario import PLAYER, PLAYER_BASE

H = scenario.harness()
POST_DATA_LOAD = {"event": "message", "type": 2}
SET_UP = {"event": "modelSetup"}
REPO = Path(__file__).resolve().parents[2]


def world(**changes):
    """The crew-member scenario with some of its parts replaced."""
    return dict(CREW, **changes)


def settings_ini(**keys):
    return "[Settings]\n" + "".join(f"{key}={value}\n" for key, value in keys.items())


# --- Settings files -----------------------------------------------------------------------------

SETTING_KEYS = [
    "bDialogueTargetMustHaveHumanRace",
    "bDialogueTargetMustHaveCrewKeyword",
    "bDialogueTargetMustBePlayerTeammate",
    "bDynamicallySwitchMenuModel",
    "bLogging",
]
DEFAULTS = dict(zip(SETTING_KEYS, [1, 0, 0, 1, 0]))
LOGGING_ON = settings_ini(bLogging=1)
CREW_ON = dict(DEFAULTS, bDialogueTargetMustHaveCrewKeyword=1, bLogging=1)
BODY = "[Settings]\r\nbLogging=1\r\nbDialogueTargetMustHaveCrewKeyword=1\r\n"


def text(value):
    return [{"event": "ini", "text": value}]


def raw(data):
    return [{"event": "ini", "hex": data.hex()}]


# Each case: the edits that put the file in place, and the settings a reload makes of it. Several
# pin how the profile API reads a file under Wine 8: the first equal key or section counts, one
# pair of quotes is dropped, letter case is ignored, a byte-order mark is understood. Empty values,
# blanks and keys outside the section are in test_settings.py.
SETTINGS_FILES = [
    (
        "value of 20000 ones, then more keys",
        text(
            "[Settings]\nbDialogueTargetMustHaveHumanRace="
            + "1" * 20000
            + "\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n"
        ),
        dict(CREW_ON, bDialogueTargetMustHaveHumanRace=0),
    ),
    (
        "a one padded past the read buffer with blanks, then a letter",
        text("[Settings]\nbLogging=1\nbDynamicallySwitchMenuModel=1" + " " * 20000 + "x\n"),
        dict(DEFAULTS, bLogging=1, bDynamicallySwitchMenuModel=0),
    ),
    (
        "key of 20000 letters, then the keys",
        text("[Settings]\n" + "k" * 20000 + "=1\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n"),
        CREW_ON,
    ),
    (
        "line of 30000 letters without '=', then the keys",
        text("[Settings]\n" + "z" * 30000 + "\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\n"),
        CREW_ON,
    ),
    ("a megabyte of comments before the section", text("; filler\n" * 110000 + BODY), CREW_ON),
    (
        "duplicate key: the first counts",
        text(settings_ini(bLogging=1, bDynamicallySwitchMenuModel=0) + "bDynamicallySwitchMenuModel=1\n"),
        dict(DEFAULTS, bLogging=1, bDynamicallySwitchMenuModel=0),
    ),
    (
        "duplicate section: the first counts",
        text(LOGGING_ON + "[Settings]\nbDialogueTargetMustHaveCrewKeyword=1\n"),
        dict(DEFAULTS, bLogging=1),
    ),
    ("CRLF line ends", text(BODY), CREW_ON),
    ("LF line ends", text(BODY.replace("\r\n", "\n")), CREW_ON),
    ("CR line ends", text(BODY.replace("\r\n", "\r")), CREW_ON),
    ("mixed line ends", text("[Settings]\r\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\r"), CREW_ON),
    ("quoted values", text("[Settings]\nbLogging=\"1\"\nbDialogueTargetMustHaveCrewKeyword='1'\n"), CREW_ON),
    ("other letter case", text("[settings]\nBLOGGING=1\nbdialoguetargetmusthavecrewkeyword=1\n"), CREW_ON),
    (
        "a comment after a value is part of it",
        text("[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1 ; on\n"),
        dict(DEFAULTS, bLogging=1),
    ),
    ("UTF-8 byte-order mark", text("\ufeff" + BODY), CREW_ON),
    ("UTF-16 with byte-order mark", raw(b"\xff\xfe" + BODY.encode("utf-16-le")), CREW_ON),
    ("UTF-16 without byte-order mark", raw(BODY.encode("utf-16-le")), DEFAULTS),
    (
        "non-ASCII after a one, full-width one",
        text("[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1é\nbDynamicallySwitchMenuModel=１\n"),
        dict(DEFAULTS, bLogging=1, bDynamicallySwitchMenuModel=0),
    ),
    (
        "Latin-1 section, key and value bytes",
        raw(
            "[Sécurité]\nbDialogueTargetMustHaveCrewKeyword=1\n[Settings]\nbLogging=1\nbé=0\n"
            "bDialogueTargetMustHaveCrewKeyword=1\xe9\nbDialogueTargetMustBePlayerTeammate=1\n".encode("latin-1")
        ),
        dict(DEFAULTS, bLogging=1, bDialogueTargetMustBePlayerTeammate=1),
    ),
    ("control bytes before the section header", text("\x01\x02\x7f[Settings]\nbLogging=1\n"), DEFAULTS),
    (
        "NUL byte inside a value: the text ends there",
        text("[Settings]\nbLogging=1\nbDialogueTargetMustHaveCrewKeyword=1\x00junk\nbDynamicallySwitchMenuModel=0\n"),
        dict(CREW_ON, bDynamicallySwitchMenuModel=0),
    ),
    ("a folder where the file should be", [{"event": "ini", "directory": True}], DEFAULTS),
]
# Back to a known file after each case, so every reload writes its summary.
RESET = [{"event": "ini", "delete": True}, {"event": "ini", "text": LOGGING_ON}]


def expected_base(settings):
    """What the crew member's set-up gives under these settings (a companion, human, no teammate)."""
    switches = settings["bDynamicallySwitchMenuModel"] and not settings["bDialogueTargetMustBePlayerTeammate"]
    return TARGET_BASE if switches else PLAYER_BASE


class SettingsFiles(unittest.TestCase):
    """One game session: each file is put in place, a game load reloads it, the model is set up."""

    @classmethod
    def setUpClass(cls):
        events = [POST_DATA_LOAD]
        cls.positions = []
        for _, edits, _ in SETTINGS_FILES:
            events += edits + [{"event": "gameLoad"}]
            cls.positions.append(len(events))
            events += [SET_UP] + RESET + [{"event": "gameLoad"}]
        cls.result = H.run(world(ini=LOGGING_ON, events=events), timeout=180)
        cls.summaries = reload_summaries(cls.result)

    def test_session_is_clean(self):
        assert_clean(self, self.result)
        # The start-up's reload, then each case's and its reset's.
        self.assertEqual(len(self.summaries), 1 + 2 * len(SETTINGS_FILES))

    def test_each_file_gives_its_settings_and_the_model_follows(self):
        for index, (name, _, expected) in enumerate(SETTINGS_FILES):
            with self.subTest(name):
                self.assertEqual(self.summaries[1 + 2 * index], expected)
                self.assertEqual(self.summaries[2 + 2 * index], dict(DEFAULTS, bLogging=1))
                self.assertEqual(self.result["events"][self.positions[index]]["npcBase"], expected_base(expected))

    def test_a_folder_in_place_of_the_file_passes_the_existence_test_and_reads_as_empty(self):
        # The folder counts as an existing file that holds no values.
        self.assertNotIn("Brevanth.ini doesn't exist", scenario.log_texts(self.result, "ReloadSettings"))


# --- Game objects -------------------------------------------------------------------------------
# Only the null objects no query or hook test reaches (see docs/reliability.md).


def menu(**fields):
    return {"ui": {"menus": [dict({"name": "ContainerMenu"}, **fields)]}}


def actor(**fields):
    return {"actors": [dict(CREW["actors"][0], **fields)]}


def line(function, text):
    """A log line of function with exactly this text."""
    return function, "^" + re.escape(text) + "$"


def descriptor(form_id, name, editor_id="{no_edid}"):
    return r"\[[0-9A-F]+ \| " + form_id + r" \| " + re.escape(name) + r" \| " + re.escape(editor_id) + r"\]"


NO_EDITOR_IDS = {
    "actors": [dict(CREW["actors"][0], editorId=None, base="0x100")],
    "forms": [
        {"formId": "0x100", "type": "npc", "race": "HumanRace", "name": "Unlabelled", "editorId": None},
        {"formId": "0x201", "type": "keyword", "editorId": None},
    ],
    "menuActor": {"editorId": None, "keywords": ["0x201", "AnimFaceArchetypePlayer"]},
}

# Each case: a world with something null; what both set-ups give (dotted paths into the
# observations); log lines (function, pattern) that show the path the plugin took.
MISSING_OBJECTS = [
    (
        "the race query answers null for the target's base",
        actor(race=None),
        {"npcBase": PLAYER_BASE},
        [
            (
                "IsTESNPC",
                "^  --->  skipping HighActor "
                + descriptor(f"{TARGET:08X}", CREW["actors"][0]["name"])
                + r" \| InvalidDialogueTargetReason: 6$",
            ),
            line("IsTESNPC", "exiting | PlayerDialogueTarget is nullptr"),
        ],
    ),
    (
        "the game passes a null keyword to the animation start",
        {"menuModel": {"keyword": None}},
        {"npcBase": TARGET_BASE, "callees.animations.0.keyword": None, "menuActorKeywords": NEUTRAL_FACE},
        [
            (
                "InitAnimations",
                "^switching facial expression of MenuActor "
                + descriptor("FF000800", "Player")
                + " to AnimFaceArchetypeNeutral$",
            )
        ],
    ),
    (
        "the editor-ID query answers null for the target, its base, the model and a keyword",
        NO_EDITOR_IDS,
        {"npcBase": 0x100, "menuActorKeywords": ["0x201", "ActorTypeHuman", "AnimFaceArchetypeNeutral"]},
        [
            (
                "IsTESNPC",
                "^  --->  selecting HighActor "
                + descriptor(f"{TARGET:08X}", "Unlabelled")
                + r" \| InvalidDialogueTargetReason: 0$",
            ),
            (
                "IsTESNPC",
                "^switching DialogueTarget model to PlayerDialogueTargetActorBase "
                + descriptor("00000100", "Unlabelled")
                + "$",
            ),
            (
                "RemoveAllAnimFaceArchetypes",
                r"^  --->  removing Keyword \[[0-9A-F]+ \| [0-9A-F]{8} \| \{unnamed\} \| AnimFaceArchetypePlayer\]",
            ),
            (
                "InitAnimations",
                "^switching facial expression of MenuActor "
                + descriptor("FF000800", "Player")
                + " to AnimFaceArchetypeNeutral$",
            ),
        ],
    ),
] + [
    # A type that is not read: its payload (no valid address) must never be followed.
    (
        f"a take-all value of tag {tag:#04x} with a payload that points nowhere",
        menu(takeAll={"tag": tag, "payload": "0xDEADBEEFDEADBEEF"}),
        {"npcBase": PLAYER_BASE},
        [line("GetAS3VariableAsString", "returning empty string"), line("IsTESNPC", "exiting | IsTakeAllButonVisible")],
    )
    for tag in (0x00, 0x01, 0x08, 0x09, 0x0A, 0x82, 0x86, 0x87, 0xC6)
]


def dig(value, path):
    for part in path.split("."):
        value = value[int(part)] if isinstance(value, list) else value[part]
    return value


class MissingObjects(unittest.TestCase):
    def test_each_world_falls_back_or_switches_without_a_fault(self):
        for name, changes, expected, lines in MISSING_OBJECTS:
            with self.subTest(name):
                result = H.run(
                    world(**dict({"events": [POST_DATA_LOAD, SET_UP, {"event": "gameLoad"}, SET_UP]}, **changes))
                )
                assert_clean(self, result)
                for setup in (result["events"][1], result["events"][3]):
                    self.assertEqual({path: dig(setup, path) for path in expected}, expected)
                    # The game's callees' answers are passed on whatever the plugin decided.
                    self.assertEqual(setup["results"]["npcBase"], expected["npcBase"])
                    self.assertEqual(setup["results"]["animations"], 1)
                for function, pattern in lines:
                    texts = scenario.log_texts(result, function)
                    self.assertEqual(len([t for t in texts if re.search(pattern, t)]), 2, (pattern, texts))


# --- The script extender ------------------------------------------------------------------------

SESSION = [POST_DATA_LOAD, SET_UP, {"event": "gameLoad"}, SET_UP]


class ExtenderFaults(unittest.TestCase):
    def test_without_a_listener_the_game_is_never_touched(self):
        for switches, error in [
            ({"refuseListener": True}, "Failed to register messaging listener for SFSE"),
            ({"noMessaging": True}, None),
        ]:
            with self.subTest(switches=switches):
                result = H.run(world(extender=switches, events=SESSION))
                assert_clean(self, result)
                self.assertIs(result["load"]["result"], True)
                for event in result["events"]:
                    self.assertEqual(event["calls"], {}, event["event"])
                    self.assertFalse(
                        any(site["hooked"] for key, site in event["sites"].items() if key.startswith("0x"))
                    )
                self.assertEqual(result["events"][2]["sinks"], 0)
                self.assertEqual([result["events"][i]["npcBase"] for i in (1, 3)], [PLAYER_BASE, PLAYER_BASE])
                self.assertEqual(result["events"][1]["callees"]["armour"][0]["actor"], PLAYER)
                errors = [line["message"] for line in result["log"]["lines"] if line["level"] == "error"]
                self.assertEqual(errors, [error] if error else ["messaging interface is null; no start-up will follow"])

    def test_a_branch_pool_too_small_for_the_block_ends_the_game(self):
        # The extender never answers null: a used-up pool stops the game on an illegal
        # instruction mid start-up.
        result = H.run(world(extender={"branchPoolSize": 200}, events=SESSION))
        self.assertEqual((result["exitCode"], result["crash"]["code"]), (9, "0xC000001D"))
        self.assertEqual(result["faults"][0], "the branch pool is used up: 256 bytes asked for")
        self.assertEqual((result["events"][0]["started"], result["events"][0]["completed"]), (True, False))
        self.assertFalse(result["events"][1]["started"])


class MachineryLinesWithLoggingOff(unittest.TestCase):
    """Warning, error and critical lines are written even with bLogging off: here the trampoline
    makes its own block and the host runs short of address space."""

    def run_short_of_memory(self, fail):
        result = H.run(
            world(
                ini=settings_ini(bLogging=0),
                extender={"noTrampoline": True, "failMemory": fail},
                events=[POST_DATA_LOAD, SET_UP],
            )
        )
        lines = result["log"]["lines"]
        off = [line["text"] for line in lines].index("logging has been turned off")
        self.assertEqual(
            [line["function"] for line in lines[off + 1 :] if line["function"]], []
        )  # no plugin line after
        return result, [(line["level"], line["message"]) for line in lines[off + 1 :]]

    def test_a_refused_reservation_warns_and_the_search_goes_on(self):
        result, after = self.run_short_of_memory({"reservations": 1})
        assert_clean(self, result)
        self.assertEqual(after, [("warning", "VirtualAlloc failed with code: 0x000001E7")])  # ERROR_INVALID_ADDRESS
        self.assertEqual(result["events"][1]["npcBase"], TARGET_BASE)

    def test_a_failed_region_query_is_an_error_then_the_fatal_stop(self):
        result, after = self.run_short_of_memory({"queries": 1})
        assert_clean(self, result, exit_code=1, finished=False)
        self.assertEqual(
            after,
            [
                ("error", "VirtualQuery failed with code: 0x00000057"),  # ERROR_INVALID_PARAMETER
                ("critical", "failed to create trampoline"),
            ],
        )
        self.assertRegex(result["messageBox"]["text"], r"\ASFSE\\Trampoline\.cpp\(\d+\): failed to create trampoline\Z")
        self.assertEqual((result["events"][0]["completed"], result["events"][1]["started"]), (False, False))


class RepeatedMessage(unittest.TestCase):
    def test_a_second_post_data_load_message_leaves_working_hooks(self):
        # A repeated message must not hook the hooks themselves or free the block they use.
        for switches in ({}, {"nullBlock": True}):
            with self.subTest(switches=switches):
                result = H.run(
                    world(
                        extender=switches,
                        events=[POST_DATA_LOAD, POST_DATA_LOAD, SET_UP, {"event": "gameLoad"}, SET_UP],
                    ),
                    timeout=15,
                )
                assert_clean(self, result)
                repeats = [
                    line
                    for line in result["log"]["raw"]
                    if line.endswith("[HandleOnPostDataLoad] exiting | start-up already done")
                ]
                self.assertEqual(len(repeats), 1)
                for setup in (result["events"][2], result["events"][4]):
                    assert_shows_her(self, setup)


class HeldLogFile(unittest.TestCase):
    def test_a_log_held_open_by_another_program_costs_the_log_not_the_game(self):
        result = H.run(world(extender={"holdLog": True}, events=SESSION))
        assert_clean(self, result)
        self.assertEqual([result["events"][i]["npcBase"] for i in (1, 3)], [TARGET_BASE, TARGET_BASE])
        # The held file is left alone; the lines go to spdlog's default console logger.
        self.assertEqual(result["log"]["raw"], [])
        console = result["stdout"].splitlines()
        self.assertRegex(console[0], r"\[error\] \[Logger\.cpp:\d+\] failed to open log file: ")
        self.assertTrue(any(line.endswith("[HandleOnPostDataLoad] kPostDataLoad") for line in console))
        self.assertTrue(any("[CopyEquippedArmors] switching MenuModel inventory of Actor " in line for line in console))


class LockedCallSites(unittest.TestCase):
    """The system refuses to unprotect the call sites: each keeps its call, its stub is still
    written, and a warning names it."""

    def test_sites_keep_their_calls_and_the_game_behaves_as_without_the_plugin(self):
        for switches, stubs in [({}, ["Brevanth.dll"] * 3), ({"nullBlock": True}, [])]:
            with self.subTest(switches=switches):
                result = H.run(world(extender=dict(switches, lockedSites=True), events=SESSION))
                assert_clean(self, result)
                start = result["events"][0]
                self.assertFalse(any(start["sites"][k]["hooked"] for k in ("0x1B", "0xC7", "0xE9")))
                # One refused request per site; with the branch pool the stubs stand in it.
                self.assertEqual(start["lockedSites"], {"refused": 3, "stubs": stubs})
                for setup in (result["events"][1], result["events"][3]):
                    self.assertEqual(setup["npcBase"], PLAYER_BASE)
                    self.assertEqual(setup["callees"]["armour"][0]["actor"], PLAYER)
                    self.assertEqual(setup["menuActorKeywords"], GAME_FACE)
                    self.assertEqual(setup["calls"], {})
                # The sink is registered before the hooks, so game loads still reload settings.
                self.assertEqual(result["events"][2]["sinks"], 1)
                self.assertEqual(len(reload_summaries(result)), 2)
                warnings = [line for line in result["log"]["lines"] if line["level"] != "info"]
                self.assertEqual([line["level"] for line in warnings], ["warning"] * 3)
                for line in warnings:
                    self.assertRegex(
                        line["text"],
                        r"^VirtualProtect failed with code: 0x00000005; the branch at 0x[0-9A-F]+ is not written$",
                    )


# --- Address-library files given to the plugin --------------------------------------------------

CORPUS = REPO / "tests" / "corpus" / "addrlib"
GAME_VERSION = (1, 14, 70, 0)


def restamped(data):
    """A corpus file made for the running game: the low 16 bits of each version field present
    become the running version; the high bits stay."""
    data = bytearray(data)
    for index, number in enumerate(GAME_VERSION):
        at = 4 + 4 * index
        if at + 4 <= len(data):
            (field,) = struct.unpack_from("<I", data, at)
            struct.pack_into("<I", data, at, field & 0xFFFF0000 | number)
    return bytes(data)


# Where the box says the stop was raised: the database's load, or the start-up's identifier stage.
LOAD = r"REL\\IDDatabase\.cpp\(\d+\): "
START_UP = r"Main\.cpp\(\d+\): "
UNKNOWN_ID = START_UP + r"Failed to find the id within the address library: 86125\n"
SHORT = LOAD + r"Failed to locate an appropriate address library with the path: .*versionlib-1-14-70-0\.bin\n"
# The files that decode lack 86125, the first identifier the plugin resolves.
CORPUS_OUTCOMES = {
    "worked-example.bin": UNKNOWN_ID,
    "every-code.bin": UNKNOWN_ID,
    "wrap-around.bin": UNKNOWN_ID,
    "long-name.bin": UNKNOWN_ID,
    "version-high-bits.bin": UNKNOWN_ID,
    # Any pointer size but the game's 8 is refused before an entry is decoded.
    "zero-pointer-size-plain.bin": LOAD + r"Damaged address library: the pointer size is 0 where the game's is 8\.\n",
    "zero-pointer-size-scaled.bin": LOAD + r"Damaged address library: the pointer size is 0 where the game's is 8\.\n",
    "zero-count.bin": SHORT,
    "format-1.bin": LOAD + r"Unsupported address library format: 1\n",
    "format-3.bin": LOAD + r"Unsupported address library format: 3\n",
    "short-header.bin": SHORT,
    "short-entries.bin": SHORT,
    "huge-count.bin": SHORT,
    "empty.bin": SHORT,
    "unhandled-type.bin": LOAD + r"unhandled type\Z",
}


class MalformedLibraries(unittest.TestCase):
    def test_every_corpus_file_stops_the_start_up_with_its_message(self):
        self.assertEqual(sorted(CORPUS_OUTCOMES), sorted(p.name for p in CORPUS.glob("*.bin")))
        for name, message in sorted(CORPUS_OUTCOMES.items()):
            with self.subTest(name):
                data = restamped((CORPUS / name).read_bytes())
                result = H.run(world(addressLibrary={"mode": "given", "hex": data.hex()}))
                assert_clean(self, result, exit_code=1, finished=False)
                self.assertEqual(result["messageBox"]["caption"], "Brevanth.dll")
                self.assertRegex(result["messageBox"]["text"], r"\A" + message)
                # The stop comes before any hook is written.
                self.assertEqual((result["events"][0]["started"], result["events"][0]["completed"]), (True, False))
                self.assertEqual(result["log"]["lines"][-1]["level"], "critical")


# --- What the plugin writes ---------------------------------------------------------------------

SIM_OUTPUTS = {"observations.jsonl", "stdout.txt", "stderr.txt"}


def tree(root, skip=()):
    """Every file, folder and link under root (links not followed): path -> (kind, size, mtime)."""
    found = {}
    for folder, folders, files in os.walk(root):
        relative = Path(folder).relative_to(root)
        if any(relative.parts[: len(s)] == s for s in skip):
            folders[:] = []
            continue
        for name in folders + files:
            stat = os.lstat(os.path.join(folder, name))
            kind = "link" if os.path.islink(os.path.join(folder, name)) else "folder" if name in folders else "file"
            found[str(relative / name)] = (
                kind,
                stat.st_size if kind == "file" else 0,
                stat.st_mtime_ns if kind == "file" else 0,
            )
    return found


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class WritesOnlyItsLog(unittest.TestCase):
    """A whole session against the same run without the plugin: in the game folder and the
    prefix only the log file is new or changed."""

    # Wine rewrites these every session; the imports test shows the plugin writes no registry.
    WINE_OWN = [("system.reg",), ("user.reg",), ("userdef.reg",), ("dosdevices",)]

    def session(self, **changes):
        return world(
            **dict(
                {"events": [POST_DATA_LOAD, SET_UP, {"event": "gameLoad"}, SET_UP, {"event": "gameLoad"}]}, **changes
            )
        )

    def test_only_the_log_file_changes(self):
        prefix = H.prefix.ensure()
        H.run({"events": []})
        roots = {"prefix": prefix.wineprefix, "home": prefix.home}
        before = {name: tree(root, self.WINE_OWN) for name, root in roots.items()}
        result = H.run(self.session())
        assert_clean(self, result)
        self.assertEqual(result["events"][1]["npcBase"], TARGET_BASE)
        after = {name: tree(root, self.WINE_OWN) for name, root in roots.items()}

        log = prefix.log_path()
        changed = set()
        for name, root in roots.items():
            for path in set(before[name]) | set(after[name]):
                if before[name].get(path) != after[name].get(path):
                    changed.add((Path(root) / path).resolve())
        self.assertEqual(changed, {log.resolve()})
        self.assertTrue(result["log"]["exists"])

    def test_the_game_folder_holds_only_what_the_host_and_the_layout_put_there(self):
        baseline = H.run(self.session(plugin={"present": False}))
        game = Path(baseline["gameDir"])
        without = {p: v for p, v in tree(game).items() if Path(p).name not in SIM_OUTPUTS}
        library = digest(next(game.glob("Data/SFSE/Plugins/versionlib-*.bin")))

        result = H.run(self.session())
        assert_clean(self, result)
        files = {p: v for p, v in tree(game).items() if Path(p).name not in SIM_OUTPUTS}
        plugin = str(Path("Data") / "SFSE" / "Plugins" / "Brevanth.dll")
        self.assertEqual(set(files) - set(without), {plugin})
        self.assertEqual(set(without) - set(files), set())
        # Nothing the layout wrote (address library, settings file) is written again.
        self.assertEqual(digest(next(game.glob("Data/SFSE/Plugins/versionlib-*.bin"))), library)
        laid_out = files["scenario.json"][2]
        rewritten = [
            p for p, (kind, _, mtime) in files.items() if kind == "file" and mtime > laid_out and "versionlib-" not in p
        ]
        self.assertEqual(rewritten, [])
        self.assertEqual((game / "Data" / "SFSE" / "Plugins" / "Brevanth.ini").read_text(), scenario.default_ini())

    def test_the_plugin_imports_nothing_that_writes_the_registry_or_a_profile(self):
        import pefile  # Debian's python3-pefile reads the DLL independently of the build

        pe = pefile.PE(str(scenario.default_win_dir() / "Brevanth.dll"))
        names = {i.name.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT for i in entry.imports if i.name}
        pe.close()
        self.assertIn("GetPrivateProfileStringA", names)  # the premise: the import table was read
        writers = ("Reg", "SHReg", "SHSetValue", "SHDeleteKey", "WritePrivateProfile", "WriteProfile")
        self.assertEqual({name for name in names if name.startswith(writers)}, set())


if __name__ == "__main__":
    unittest.main()
