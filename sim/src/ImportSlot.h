#pragma once
// Standing in for a function a module imports from the system: its import-table slot is
// rewritten, so only that module's calls are diverted.

namespace sim
{
    // Points a_module's (an HMODULE) import of a_function from KERNEL32.dll at a_replacement;
    // false when the module imports no such function.
    [[nodiscard]] bool ReplaceImport(void* a_module, const char* a_function, void* a_replacement);
}
