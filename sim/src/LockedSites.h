#pragma once
// A host that guards its code: the plugin's requests to change the protection of the menu-model
// function are refused, so its call sites cannot be rewritten. The refusal is made by replacing
// the plugin's import of VirtualProtect (its import-table slot) with a guard that forwards every
// other request.

#include "Json.h"

namespace sim
{
    class BranchPool;

    // Installs the guard in a_module (an HMODULE); false when the module imports no VirtualProtect.
    [[nodiscard]] bool LockMenuModelSites(void* a_module);

    // null unless the guard is installed; else {"refused": requests refused so far, "stubs": the
    // module each 14-byte stub at the start of the branch pool jumps into, in block order}.
    [[nodiscard]] json DescribeLockedSites(const BranchPool& a_pool);
}
