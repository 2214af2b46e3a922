#pragma once
// A game whose menu-model function is not what the plugin expects, or whose calls another mod has
// redirected: menuModel.sites writes other bytes over the function's call sites before the plugin
// loads.

#include "Json.h"

namespace sim
{
    // a_sites: {"0x1B" | "0xC7" | "0xE9": "nop" | "jmp" | "dataCall" | "uncommittedCall" |
    // "writableCall" | "redirected" | "redirectedIntoModule" | "jumpOut" | "jumpIntoModule"}
    // (docs/scenarios.md).
    void PatchMenuModelSites(const json& a_sites);

    // Puts the game's own call back at every site that still holds the bytes a failing mode wrote
    // (all but the two redirections), so that a model set-up can run: a real game's changed function runs
    // its own code there. A site the plugin has written since is left as it is.
    void RestoreMenuModelSites();
}
