"""The first two lines of brevanth-check's output over folders players leave broken: whether
Brevanth runs at the next start, and the one thing to do first."""
import shutil
import struct
import subprocess
import unittest
from pathlib import Path

import test_check as base
from plugin_checks import H

PLUGINS = base.PLUGINS
LIBRARY = base.LIBRARY
LOADER_LINE = (
    "Start the game with sfse_loader.exe in the game folder: started from Steam or from Starfield.exe, "
    "the game runs without the script extender, and so without Brevanth."
)
STARTS = ["Brevanth will start at the next start of the game.", LOADER_LINE]
NOT_HERE = "Brevanth will not run at the next start: Brevanth.dll is not where the script extender looks for it ({})."
DAMAGED = [
    "Brevanth will not run at the next start: Brevanth.dll is damaged or is not Brevanth.",
    "Unpack Brevanth-3.0.0.zip into the game folder again.",
]
UNSUPPORTED = [
    "Brevanth 3.0 cannot run on this version of the game ({}): it is made for game versions 1.14.70 and 1.14.74.",
    "Your choices: play game version 1.14.70 or 1.14.74, or wait for a Brevanth release made for {}. "
    "No file you can install changes this.",
]


def first_lines(game, count=2):
    """The native tool's exit status and the first lines of its text output."""
    run = subprocess.run([str(base.NATIVE), str(game)], capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout.splitlines()[:count]


def with_version(image, text):
    """A copy of a PE image whose version resource says text (no longer than what it says now)."""
    data = bytearray(image)
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    block = data.rfind(key) - 6  # the resource section comes last
    value_length = struct.unpack_from("<H", data, block + 2)[0]
    value = block + ((6 + len(key) + 3) & ~3)
    assert len(text) < value_length, (text, value_length)
    data[value : value + 2 * value_length] = (text + "\0" * (value_length - len(text))).encode("utf-16-le")
    struct.pack_into("<H", data, block + 2, len(text) + 1)
    return bytes(data)


def move(game, source, target):
    (game / target).parent.mkdir(parents=True, exist_ok=True)
    (game / source).rename(game / target)


def extender_versions(dll=None, loader=None):
    """Gives the extender's files version resources."""

    def change(game):
        image = (game / "Starfield.exe").read_bytes()
        for name, version in (("sfse_1_14_70.dll", dll), ("sfse_loader.exe", loader)):
            if version:
                (game / name).write_bytes(with_version(image, version))

    return change


def case_twin(put_plugin_in_twin):
    def change(game):
        twin = game / "data" / "SFSE" / "Plugins"
        twin.mkdir(parents=True)
        if put_plugin_in_twin:
            (game / PLUGINS / "Brevanth.dll").rename(twin / "Brevanth.dll")
        else:
            (game / PLUGINS / "Brevanth.ini").rename(twin / "Brevanth.ini")

    return change


class FirstLines(unittest.TestCase):
    def test_what_a_player_sees_first(self):
        plugins = str(PLUGINS)
        cases = [
            ("a working folder", {}, lambda game: None, 0, STARTS),
            (
                "Steam updated the game to 1.15.222, the 1.14.70 extender and address library still there",
                {"gameVersion": "1.15.222.0"},
                lambda game: (
                    (game / "sfse_1_15_222.dll").rename(game / "sfse_1_14_70.dll"),
                    shutil.copyfile(game / PLUGINS / "versionlib-1-15-222-0.bin", game / LIBRARY),
                    (game / PLUGINS / "versionlib-1-15-222-0.bin").unlink(),
                ),
                1,
                [line.format("1.15.222") for line in UNSUPPORTED],
            ),
            (
                "1.15.216 with its own extender, and no Brevanth.dll either",
                {"gameVersion": "1.15.216.0"},
                lambda game: (game / PLUGINS / "Brevanth.dll").unlink(),
                1,
                [line.format("1.15.216") for line in UNSUPPORTED],
            ),
            (
                "no script extender",
                {},
                lambda game: (game / "sfse_1_14_70.dll").unlink(),
                1,
                [
                    "Brevanth will not run at the next start: the script extender for game version 1.14.70 is not "
                    "installed.",
                    "Install script extender 0.2.13, 0.2.14 or 0.2.15 (made for game version 1.14.70), then start "
                    "the game with sfse_loader.exe.",
                ],
            ),
            (
                "an extender DLL that says 0.2.12.0",
                {},
                extender_versions(dll="0.2.12.0"),
                1,
                [
                    "Brevanth will not run at the next start: it needs a newer script extender than the one "
                    "installed.",
                    "Update the script extender to 0.2.13, 0.2.14 or 0.2.15 (made for game version 1.14.70).",
                ],
            ),
            ("an extender DLL that says 0.2.15.0", {}, extender_versions(dll="0.2.15.0", loader="0.2.15.0"), 0, STARTS),
            (
                "a 0.2.15 loader beside a 0.2.13 DLL",
                {},
                extender_versions(dll="0.2.13.0", loader="0.2.15.0"),
                1,
                [
                    "Brevanth will not run at the next start: the script extender's files come from two releases, "
                    "and its sfse_loader.exe (0.2.15) refuses the older sfse_1_14_70.dll (0.2.13).",
                    "Install all the files of script extender 0.2.15 into the game folder again.",
                ],
            ),
            (
                "7-Zip's Extract to Brevanth-3.0.0",
                {},
                lambda game: shutil.move(str(game / "Data"), str(game / "Brevanth-3.0.0" / "Data")),
                1,
                [
                    NOT_HERE.format(plugins),
                    f"Brevanth.dll lies in {Path('Brevanth-3.0.0') / PLUGINS}: the zip was unpacked into "
                    f"Brevanth-3.0.0 instead of the game folder: move the folder {Path('Brevanth-3.0.0/Data')} into "
                    "the game folder, so that it merges with the game's own Data folder.",
                ],
            ),
            (
                "the DLL in Data/SFSE",
                {},
                lambda game: move(game, PLUGINS / "Brevanth.dll", "Data/SFSE/Brevanth.dll"),
                1,
                [NOT_HERE.format(plugins), f"Brevanth.dll lies in {Path('Data/SFSE')}: move it into {plugins}."],
            ),
            (
                "the DLL in the game folder itself",
                {},
                lambda game: move(game, PLUGINS / "Brevanth.dll", "Brevanth.dll"),
                1,
                [NOT_HERE.format(plugins), f"Brevanth.dll lies in the game folder itself: move it into {plugins}."],
            ),
            (
                "the DLL in a folder of its own in Plugins",
                {},
                lambda game: move(game, PLUGINS / "Brevanth.dll", PLUGINS / "Brevanth" / "Brevanth.dll"),
                1,
                [NOT_HERE.format(plugins), f"Brevanth.dll lies in {PLUGINS / 'Brevanth'}: move it into {plugins}."],
            ),
            (
                "the zip unpacked into Data/SFSE",
                {},
                lambda game: move(game, PLUGINS / "Brevanth.dll", Path("Data/SFSE") / PLUGINS / "Brevanth.dll"),
                1,
                [
                    NOT_HERE.format(plugins),
                    f"Brevanth.dll lies in {Path('Data/SFSE') / PLUGINS}: the zip was unpacked into "
                    f"{Path('Data/SFSE')} instead of the game folder: move the folder {Path('Data/SFSE/Data')} into "
                    "the game folder, so that it merges with the game's own Data folder.",
                ],
            ),
            (
                "the address library in the game folder",
                {},
                lambda game: move(game, LIBRARY, LIBRARY.name),
                1,
                [
                    "Brevanth will not run at the next start: the address library for game version 1.14.70 is "
                    "missing.",
                    f"versionlib-1-14-70-0.bin lies in the game folder itself: move it into {plugins}.",
                ],
            ),
            (
                "the Microsoft Store's address library on Steam",
                {},
                lambda game: move(game, LIBRARY, PLUGINS / "versionlib-1-14-70-0-1.bin"),
                1,
                [
                    "Brevanth will not run at the next start: the address library for game version 1.14.70 is "
                    "missing.",
                    "versionlib-1-14-70-0-1.bin is the Microsoft Store build's file, and this game is the Steam build: "
                    "install the Steam build's file, versionlib-1-14-70-0.bin, for exactly game version 1.14.70.0.",
                ],
            ),
            (
                "Notepad's Brevanth.ini.txt",
                {},
                lambda game: move(game, PLUGINS / "Brevanth.ini", PLUGINS / "Brevanth.ini.txt"),
                0,
                [
                    "Brevanth will start, but it will not read your settings: Brevanth.ini is not where Brevanth "
                    f"looks for it ({plugins}).",
                    f"Brevanth.ini.txt lies in {plugins}: rename it to Brevanth.ini (Windows hides the ending .txt, "
                    "which Notepad adds).",
                ],
            ),
            (
                "Brevanth.dll_old beside the plugin",
                {},
                lambda game: shutil.copyfile(game / PLUGINS / "Brevanth.dll", game / PLUGINS / "Brevanth.dll_old"),
                0,
                [
                    f"Brevanth will start, but twice: {PLUGINS / 'Brevanth.dll_old'} is a second copy of it that the "
                    "script extender loads too.",
                    f"Move Brevanth.dll_old out of {plugins}, or give it an extension that does not begin with "
                    '"dll".',
                ],
            ),
            (
                "a copy the file manager made",
                {},
                lambda game: shutil.copyfile(game / PLUGINS / "Brevanth.dll", game / PLUGINS / "Brevanth - Copy.dll"),
                0,
                [
                    f"Brevanth will start, but twice: {PLUGINS / 'Brevanth - Copy.dll'} is a second copy of it that "
                    "the script extender loads too.",
                    "Delete Brevanth - Copy.dll.",
                ],
            ),
            (
                "Brevanth.dll.bak is not loaded",
                {},
                lambda game: shutil.copyfile(game / PLUGINS / "Brevanth.dll", game / PLUGINS / "Brevanth.dll.bak"),
                0,
                STARTS,
            ),
            (
                "Brevanth in data beside Data",
                {},
                case_twin(True),
                1,
                [
                    NOT_HERE.format(plugins),
                    f"Brevanth.dll lies in {Path('data/SFSE/Plugins')}, but the game reads {plugins}: move it into "
                    f"{plugins}.",
                ],
            ),
            (
                "the settings in data beside Data",
                {},
                case_twin(False),
                0,
                [
                    "Brevanth will start, but the game reads only the folder Data, not data beside it (their names "
                    "differ only in letter case).",
                    "Move what you put in data into Data.",
                ],
            ),
            (
                "a folder outside the ANSI code page",
                {"gameFolder": "日本語のゲーム"},
                lambda game: None,
                1,
                [
                    "Brevanth will probably not run at the next start: the game folder's path has characters "
                    "(日本語のゲーム) that the script extender cannot use, so it may not find its plugins.",
                    "Move the game to a folder whose path has only plain names (English letters, digits and spaces).",
                ],
            ),
            ("a folder inside the ANSI code page", {"gameFolder": "Ærø Spiel €"}, lambda game: None, 0, STARTS),
            (
                "an address library for another version",
                {"addressLibrary": {"mode": "mismatched", "version": "1.14.74.0"}},
                lambda game: None,
                1,
                [
                    "The game will stop at the next start, with a message from Brevanth: the address library "
                    "installed is made for game version 1.14.74, and this game is 1.14.70.",
                    "Install the address library for exactly game version 1.14.70.",
                ],
            ),
            # Plain words where the details name the record and its fields.
            (
                "the Microsoft Store build",
                {"platform": "store"},
                lambda game: None,
                1,
                [
                    "Brevanth will not run at the next start: the script extender cannot start this copy of the game "
                    "(steam_api64.dll is missing: the Microsoft Store build, or a Steam copy that lacks a file).",
                    "If you play on Steam, verify the game's files in Steam; on the Microsoft Store build the script "
                    "extender does not run.",
                ],
            ),
            (
                "no record exported",
                {"plugin": {"renameExport": ["SFSEPlugin_Version", "SFSEPlugin_Versiom"]}},
                lambda game: None,
                1,
                DAMAGED,
            ),
            ("the record version is 0", {"plugin": {"record": {"recordVersion": 0}}}, lambda game: None, 1, DAMAGED),
            (
                "a record bound to another game version",
                {"plugin": {"record": {"structureIndependence": 0, "compatibleRuntimes": [base.OTHER]}}},
                lambda game: None,
                1,
                [
                    "Brevanth will not run at the next start: this Brevanth.dll is made for game versions 1.14.74, "
                    "not for this game (1.14.70).",
                    "Install a Brevanth release made for game version 1.14.70.",
                ],
            ),
        ]
        for name, fields, change, status, lines in cases:
            with self.subTest(name):
                _, game = base.lay_out(fields)
                change(game)
                self.assertEqual(first_lines(game), (status, lines))

    def test_the_windows_build_says_the_same_first(self):
        for fields, status, lines in (
            ({}, 0, STARTS),
            (
                {"gameFolder": "日本語のゲーム"},
                1,
                [
                    "Brevanth will probably not run at the next start: the game folder's path has characters "
                    "(日本語のゲーム) that the script extender cannot use, so it may not find its plugins.",
                    "Move the game to a folder whose path has only plain names (English letters, digits and spaces).",
                ],
            ),
        ):
            with self.subTest(fields=fields):
                _, game = base.lay_out(fields)
                run = H.prefix.run([str(base.EXE)], cwd=game)
                shown = run.stdout.decode("utf-8").replace("\r\n", "\n").splitlines()[:2]
                self.assertEqual((run.returncode, shown), (status, lines))

    def test_outside_any_game_folder_only_that_is_said(self):
        downloads = Path(H.prefix.ensure().root) / "Downloads"
        downloads.mkdir(parents=True, exist_ok=True)
        how = (
            "Run brevanth-check in the game folder (the one that holds Starfield.exe), or drop Starfield.exe on it; "
            'in a terminal, give it the game folder: brevanth-check "GAME FOLDER".'
        )
        # No Steam libraries to fall back on: HOME is the folder itself.
        native = subprocess.run(
            [str(base.NATIVE)], cwd=downloads, capture_output=True, text=True, timeout=60, env={"HOME": str(downloads)}
        )
        windows = H.prefix.run([str(base.EXE)], cwd=downloads)
        for (code, out), folder in (
            ((native.returncode, native.stdout), str(downloads)),
            ((windows.returncode, windows.stdout.decode("utf-8").replace("\r\n", "\n")), base.windows(downloads)),
        ):
            self.assertEqual(
                (code, out.splitlines()),
                (1, [f"This is not a game folder: there is no Starfield.exe in {folder}.", how]),
            )


if __name__ == "__main__":
    unittest.main()
