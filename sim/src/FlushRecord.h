#pragma once
// What the plugin flushes from the instruction cache: its import of FlushInstructionCache is
// replaced by a recorder that forwards every call.

#include "Json.h"

namespace sim
{
    // Installs the recorder in a_module (an HMODULE); false when the module imports no
    // FlushInstructionCache (it then flushes nothing).
    bool RecordFlushes(void* a_module);

    // The flushes since the last call, in order: {"offset": "0x1B", "size": 5} for a range that
    // starts inside the menu-model function (offset from its start), {"offset": null, "size": n}
    // for any other.
    [[nodiscard]] json TakeFlushes();
}
