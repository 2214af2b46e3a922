/*
 * Makes a module's calls to VirtualAlloc and VirtualQuery fail a set number of times, then lets
 * them through to Windows. FailMemoryRequests sets both counters before it replaces the imports,
 * so the guards find their counts in place from the first call. Each guard takes one from its own
 * counter for every request it refuses. The counters are global: setting them again changes the
 * count for every module already patched.
 */
#include "FailedMemory.h"

#include "BranchPool.h"
#include "ImportSlot.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace sim
{
    namespace
    {
        std::atomic<int> g_reservations{ 0 };  // still to refuse
        std::atomic<int> g_queries{ 0 };

        // The plugin's own look at the game's headers stays answered; the trampoline's search for a region near the
        // code asks outside the image.
        bool OutsideTheImage(const void* a_address)
        {
            const auto at = reinterpret_cast<std::uintptr_t>(a_address);
            return at < ImageBase() || at >= ImageBase() + ImageSize();
        }

        // A successful exchange leaves left at the old value: a count of 1 drops to 0 and answers
        // true, and the next call answers false.
        bool Refuse(std::atomic<int>& a_left)
        {
            int left = a_left.load();
            while (left > 0 && !a_left.compare_exchange_weak(left, left - 1)) {}
            return left > 0;
        }

        LPVOID WINAPI FailingAlloc(LPVOID a_address, SIZE_T a_size, DWORD a_type, DWORD a_protection)
        {
            if (OutsideTheImage(a_address) && Refuse(g_reservations)) {
                ::SetLastError(ERROR_INVALID_ADDRESS);
                return nullptr;
            }
            return ::VirtualAlloc(a_address, a_size, a_type, a_protection);
        }

        SIZE_T WINAPI FailingQuery(LPCVOID a_address, PMEMORY_BASIC_INFORMATION a_info, SIZE_T a_length)
        {
            if (OutsideTheImage(a_address) && Refuse(g_queries)) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            return ::VirtualQuery(a_address, a_info, a_length);
        }
    }

    bool FailMemoryRequests(void* a_module, int a_reservations, int a_queries)
    {
        g_reservations = a_reservations;
        g_queries = a_queries;
        return ReplaceImport(a_module, "VirtualAlloc", reinterpret_cast<void*>(&FailingAlloc)) &&
            ReplaceImport(a_module, "VirtualQuery", reinterpret_cast<void*>(&FailingQuery));
    }
}
