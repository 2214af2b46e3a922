"""Runs scenario files through the simulated host under Wine and reports what the game observed.

One run lays out a scratch game folder (the host as Starfield.exe, the plugin DLL, its INI, the
Steam marker DLL, every probe DLL), runs the host in a Wine prefix of its own and collects the
host's observation lines, the message boxes, the exit code and the plugin's log. See
docs/scenarios.md for the scenario format and the shape of the result.

    import scenario
    H = scenario.harness()            # one reused prefix per test file (BREVANTH_SCRATCH)
    result = H.run({"events": [{"event": "message", "type": 2}]})
"""
from .error import ScenarioError
from .fields import check_fields
from .game import (
    DEFAULT_GAME_VERSION,
    DEFAULT_TIMEOUT,
    DISPLAY_NAME,
    PLAYER,
    PLAYER_BASE,
    PLUGIN_FILE,
    REPO,
    default_ini,
    default_win_dir,
    load_example,
    packed_version,
)
from .hooks import Harness, harness
from .layout import check_artefacts, host_image
from .prefix import Prefix
from .record import RECORD_FIELDS
from .results import LAST_OBSERVATIONS, READ_LIMITS, Result, explain, failing_on, log_texts, parse_log_line
from .run import run_scenario

__all__ = [
    "DEFAULT_GAME_VERSION",
    "DEFAULT_TIMEOUT",
    "DISPLAY_NAME",
    "LAST_OBSERVATIONS",
    "PLAYER",
    "PLAYER_BASE",
    "PLUGIN_FILE",
    "READ_LIMITS",
    "RECORD_FIELDS",
    "REPO",
    "Harness",
    "Prefix",
    "Result",
    "ScenarioError",
    "check_artefacts",
    "check_fields",
    "default_ini",
    "default_win_dir",
    "explain",
    "failing_on",
    "harness",
    "host_image",
    "load_example",
    "log_texts",
    "packed_version",
    "parse_log_line",
    "run_scenario",
]
