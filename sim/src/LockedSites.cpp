/*
 * Diverts a module's VirtualProtect import to a guard that counts and refuses requests overlapping
 * the menu-model function. The report reads the count and the pool's stubs, and is null until the
 * guard has been installed.
 */
#include "LockedSites.h"

#include "GameOps.h"
#include "ImportSlot.h"
#include "Sites.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace sim
{
    namespace
    {
        std::atomic<bool> g_installed{ false };
        std::atomic<int> g_refused{ 0 };

        // From the function's start to its twin's, which follows it.
        bool TouchesMenuModel(const void* a_address, SIZE_T a_size)
        {
            const auto begin = reinterpret_cast<std::uintptr_t>(&SimMenuModelSetUp);
            const auto end = reinterpret_cast<std::uintptr_t>(&SimMenuModelSetUpTwin);
            const auto at = reinterpret_cast<std::uintptr_t>(a_address);
            // Overlap of half-open ranges: with the function at 0x1000 to 0x1100, 5 bytes at 0xFFE
            // touch it and 5 bytes at 0x1100 do not.
            return at < end && at + a_size > begin;
        }

        BOOL WINAPI GuardedProtect(LPVOID a_address, SIZE_T a_size, DWORD a_protection, PDWORD a_previous)
        {
            if (TouchesMenuModel(a_address, a_size)) {
                ++g_refused;
                ::SetLastError(ERROR_ACCESS_DENIED);
                // The error code is set just before returning, so a caller that asks GetLastError
                // sees a refusal like the system's own.
                return FALSE;
            }
            // The host's own import is not the slot that was rewritten, so this call reaches the
            // system and does not come back here.
            return ::VirtualProtect(a_address, a_size, a_protection, a_previous);
        }
    }

    bool LockMenuModelSites(void* a_module)
    {
        if (!ReplaceImport(a_module, "VirtualProtect", reinterpret_cast<void*>(&GuardedProtect))) {
            return false;
        }
        g_installed = true;
        return true;
    }

    json DescribeLockedSites(const BranchPool& a_pool)
    {
        if (!g_installed) {
            return nullptr;
        }
        // The plugin's block is the pool's first allocation after the extender's own, 256 bytes.
        return { { "refused", g_refused.load() }, { "stubs", PoolStubs(a_pool, 256) } };
    }
}
