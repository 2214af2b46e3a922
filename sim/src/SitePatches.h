#pragma once
// A game whose menu-model function is not what the plugin expects, or whose calls another mod redirected:
// menuModel.sites writes other bytes over the call sites before the plugin loads.

#include "Json.h"

namespace sim
{
    // a_sites: {"0x1B" | "0xC7" | "0xE9": "nop" | "jmp" | "dataCall" | "uncommittedCall" | "writableCall" |
    // "imageEndCall" | "redirected" | "redirectedAtImageEnd" | "redirectedIntoModule" | "jumpOut" |
    // "jumpIntoModule"} (docs/scenarios.md).
    void PatchMenuModelSites(const json& a_sites);

    // Puts the game's call back at every site still holding a failing mode's bytes (all but the "redirected…" modes,
    // which the hooks follow), so a model set-up can run, as a real changed function runs its own code there. A site
    // the plugin has written since is left alone.
    void RestoreMenuModelSites();
}
