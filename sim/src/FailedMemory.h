#pragma once
// A host short of address space: the plugin's first memory requests outside the game's image
// fail. Its imports of VirtualAlloc and VirtualQuery are replaced by guards that refuse the first
// so many such requests and forward every other.

namespace sim
{
    // Installs the guards in a_module (an HMODULE); false unless it imports both functions.
    [[nodiscard]] bool FailMemoryRequests(void* a_module, int a_reservations, int a_queries);
}
