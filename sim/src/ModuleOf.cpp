/*
 * Finds the loaded module that contains an address and gives its file name together with the
 * address's distance from the module's base.
 */
#include "ModuleOf.h"

#include "Win32Text.h"

#include <windows.h>

#include <filesystem>

namespace sim
{
    std::optional<ModuleAddress> ModuleOf(const void* a_address)
    {
        HMODULE module = nullptr;
        // The unchanged-refcount flag takes no reference on the module, so there is none to
        // release.
        if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                static_cast<LPCWSTR>(a_address), &module)) {
            return std::nullopt;
        }
        wchar_t path[MAX_PATH]{};
        ::GetModuleFileNameW(module, path, MAX_PATH);
        return ModuleAddress{ Narrow(std::filesystem::path(path).filename().wstring()),
            reinterpret_cast<std::uintptr_t>(a_address) - reinterpret_cast<std::uintptr_t>(module) };
    }
}
