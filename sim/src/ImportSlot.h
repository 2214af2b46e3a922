#pragma once
// Standing in for a function a module imports from the system: its import-table slot is rewritten, so only that
// module's calls are diverted.

namespace sim
{
    // False when a_module (an HMODULE) imports no such function from KERNEL32.dll.
    [[nodiscard]] bool ReplaceImport(void* a_module, const char* a_function, void* a_replacement);
}
