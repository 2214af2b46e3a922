#pragma once
// Where the menu-model function's three calls lead now: to the game's callees, or through a stub into some module.

#include "Json.h"

#include <cstddef>

namespace sim
{
    class BranchPool;

    // {"0x1B": {"hooked": bool, "block": "branchPool" | "own" | null, "module": "Brevanth.dll" | null}, ...,
    //  "twinUntouched": bool, "bytes": {"0x1B": "E8 12 34 56 78", ...}}
    [[nodiscard]] json DescribeSites(const BranchPool& a_pool);

    // The module each 14-byte stub at the start of the first plugin's block (the pool's second, after the extender's)
    // jumps into, in block order, up to the first bytes within a_bytes that are no stub.
    [[nodiscard]] json PoolStubs(const BranchPool& a_pool, std::size_t a_bytes);
}
