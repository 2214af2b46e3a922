/*
 * Keeps a list of the instruction-cache flushes a module makes through its import, while Windows
 * still carries each one out. RecordFlushes puts the recorder in place, RecordedFlush adds one
 * entry per call, and TakeFlushes hands over the list and starts a new one. One lock covers both
 * ends.
 */
#include "FlushRecord.h"

#include "GameOps.h"
#include "ImportSlot.h"

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace sim
{
    namespace
    {
        std::mutex g_lock;
        json g_flushes = json::array();

        BOOL WINAPI RecordedFlush(HANDLE a_process, LPCVOID a_address, SIZE_T a_size)
        {
            const auto begin = reinterpret_cast<std::uintptr_t>(&SimMenuModelSetUp);
            // The twin's address serves as the end, so it must directly follow the function.
            const auto end = reinterpret_cast<std::uintptr_t>(&SimMenuModelSetUpTwin);
            const auto at = reinterpret_cast<std::uintptr_t>(a_address);
            {
                const std::lock_guard guard(g_lock);
                g_flushes.push_back({ { "offset", at >= begin && at < end ? json(Hex(at - begin)) : json(nullptr) },
                    { "size", a_size } });
            }
            return ::FlushInstructionCache(a_process, a_address, a_size);
        }
    }

    bool RecordFlushes(void* a_module)
    {
        return ReplaceImport(a_module, "FlushInstructionCache", reinterpret_cast<void*>(&RecordedFlush));
    }

    json TakeFlushes()
    {
        const std::lock_guard guard(g_lock);
        json taken = std::move(g_flushes);
        g_flushes = json::array();
        return taken;
    }
}
