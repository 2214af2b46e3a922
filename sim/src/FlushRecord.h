#pragma once
// What the plugin flushes from the instruction cache: its import of FlushInstructionCache is replaced by a recorder
// that forwards.

#include "Json.h"

namespace sim
{
    // False when a_module (an HMODULE) imports no FlushInstructionCache: it then flushes nothing.
    bool RecordFlushes(void* a_module);

    // Since the last call, in order: {"offset": "0x1B", "size": 5} for a range inside the menu-model function (offset
    // from its start), else {"offset": null, "size": n}.
    [[nodiscard]] json TakeFlushes();
}
