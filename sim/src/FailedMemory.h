#pragma once
// A host short of address space: the plugin's imports of VirtualAlloc and VirtualQuery are replaced by guards that
// refuse its first so many requests outside the game's image.

namespace sim
{
    // False unless a_module (an HMODULE) imports both functions.
    [[nodiscard]] bool FailMemoryRequests(void* a_module, int a_reservations, int a_queries);
}
