/*
 * Asks Windows for this process's memory counters; the zeroed structure gives 0 if nothing is
 * filled in.
 */
#include "ProcessMemory.h"

#include <windows.h>
#include <psapi.h>

namespace sim
{
    std::uint64_t ProcessPrivateBytes()
    {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof(counters);
        ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
        return counters.PagefileUsage;
    }
}
