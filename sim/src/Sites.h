#pragma once
// Where the menu-model function's three calls lead now: to the game's own callees, or through a
// stub (in the branch pool or elsewhere) into some module.

#include "Json.h"

namespace sim
{
    class BranchPool;

    // {"0x1B": {"hooked": bool, "block": "branchPool" | "own" | null, "module": "Brevanth.dll" | null}, ...,
    //  "twinUntouched": bool}
    [[nodiscard]] json DescribeSites(const BranchPool& a_pool);
}
