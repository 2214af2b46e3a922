"""Laying out the game folder a scenario plays in from the built artefacts."""
import json
import os
import shutil
from pathlib import Path

from .error import ScenarioError
from .game import DEFAULT_GAME_VERSION, PLUGIN_FILE, PLUGIN_FOLDER, default_ini
from .record import patched_plugin

ARTEFACTS = ("SimHost.exe", "steam_api64.dll", PLUGIN_FILE)


def check_artefacts(win):
    """Raises ScenarioError when the Windows artefacts a run needs are not built."""
    missing = [name for name in ARTEFACTS if not (Path(win) / name).is_file()]
    if missing:
        raise ScenarioError(f"{', '.join(missing)} missing in {win} (run 'make build')")


def host_image(win, game_version):
    """The host's image built for the game version: SimHost.exe for 1.14.70.0, else
    SimHost-<version>.exe."""
    path = win / ("SimHost.exe" if game_version == DEFAULT_GAME_VERSION else f"SimHost-{game_version}.exe")
    if not path.is_file():
        raise ScenarioError(f"gameVersion: no host image for {game_version} ({path.name} is not in {win})")
    return path


def _place(source, target):
    """Puts a built artefact the run never changes into the game folder: a hard link (no copy of
    its tens of megabytes per test), or a copy where links cannot be made."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


def plan(scenario, win):
    """What the run takes from the artefacts: the host image, and every plugin DLL as (its name in
    the plugin folder, the artefact, the bytes of its changed copy or None), the scenario's plugin
    first; ScenarioError for what they lack."""
    image = host_image(win, scenario.get("gameVersion", DEFAULT_GAME_VERSION))
    plugin = scenario.get("plugin") or {}
    plugins = [(plugin, "plugin")] if plugin.get("present", True) else []
    plugins += [(other, f"otherPlugins[{i}]") for i, other in enumerate(scenario.get("otherPlugins") or [])]
    dlls = []
    for fields, path in plugins:
        source = win / fields.get("dll", PLUGIN_FILE)
        if not source.is_file():
            raise ScenarioError(f"{path}.dll: {source.name} is not in {win}")
        dlls.append((fields.get("file", PLUGIN_FILE), source, patched_plugin(source, fields, path)))
    return image, dlls


def lay_out(scenario, prefix, win, planned, keep_log):
    """Builds the game folder the scenario plays in, once no folder the run writes leads out of the
    prefix; every name in it was checked (check_fields) to stay inside it, and the game folder to
    stand in the prefix."""
    image, dlls = planned
    name = scenario.get("gameFolder", prefix.game.name)
    prefix.refuse_links_out(prefix.root / name)
    game = prefix.new_game_folder(name)
    plugins = game / PLUGIN_FOLDER
    plugins.mkdir(parents=True)
    _place(image, game / "Starfield.exe")
    if scenario.get("platform", "steam") == "steam":
        _place(win / "steam_api64.dll", game / "steam_api64.dll")
    for probe in win.glob("*Probe.dll"):
        _place(probe, game / probe.name)

    # The plugin and any beside it (the extender loads every DLL of the folder).
    for name, source, patched in dlls:
        dll = plugins / name
        dll.parent.mkdir(parents=True, exist_ok=True)
        if patched is None:
            shutil.copyfile(source, dll)
        else:
            dll.write_bytes(patched)

    ini = scenario.get("ini", default_ini())
    if ini is not None:
        (plugins / "Brevanth.ini").write_text(ini)

    (game / "scenario.json").write_text(json.dumps(scenario))
    if not keep_log:
        prefix.log_path().unlink(missing_ok=True)
    return game
