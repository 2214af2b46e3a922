#pragma once
// A host that guards its code: the plugin's import of VirtualProtect is replaced by a guard that refuses requests
// touching the menu-model function and forwards the rest.

#include "Json.h"

namespace sim
{
    class BranchPool;

    // False when a_module (an HMODULE) imports no VirtualProtect.
    [[nodiscard]] bool LockMenuModelSites(void* a_module);

    // Null unless the guard is installed; else {"refused": count, "stubs": the module each 14-byte stub at the branch
    // pool's start jumps into, in block order}.
    [[nodiscard]] json DescribeLockedSites(const BranchPool& a_pool);
}
