"""The simulated game's fixed names, the shared scenarios and the artefacts a run takes."""
import json
import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
DISPLAY_NAME = "Brevanth - SFSE Plugin by Oskelind"
PLUGIN_FILE = "Brevanth.dll"
PLUGIN_FOLDER = Path("Data") / "SFSE" / "Plugins"
LOG_FOLDER = Path("My Games") / "Starfield" / "SFSE" / "Logs"
DEFAULT_TIMEOUT = 60.0
DEFAULT_GAME_VERSION = "1.14.70.0"
# The simulated game's player (docs/scenarios.md): its reference, and its NPC base unless a
# scenario gives another.
PLAYER = 0x14
PLAYER_BASE = 0x7


def default_win_dir():
    """The folder of Windows artefacts: BREVANTH_WIN, else build/win."""
    return Path(os.environ.get("BREVANTH_WIN") or REPO / "build" / "win")


def default_ini():
    """The settings file the plugin ships with."""
    return (REPO / "plugin" / "res" / "Brevanth.ini").read_text()


def load_example(name):
    """A shared scenario: tests/wine/scenarios/<name>.json, or sim/scenarios/<name>.json."""
    for folder in (REPO / "tests" / "wine" / "scenarios", REPO / "sim" / "scenarios"):
        path = folder / f"{name}.json"
        if path.exists():
            return json.loads(path.read_text())
    raise FileNotFoundError(f"no scenario named {name}")


def packed_version(text):
    """'1.14.70.0' -> major << 24 | minor << 16 | build << 4 | sub."""
    major, minor, build, sub = (int(p) for p in (text.split(".") + ["0"] * 4)[:4])
    return major << 24 | minor << 16 | build << 4 | sub
