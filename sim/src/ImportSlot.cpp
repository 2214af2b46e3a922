/*
 * Finds, in a loaded module's PE import directory, the pointer the loader filled in for a named
 * KERNEL32.dll function, and overwrites it. The lookup returns the slot's address, not its
 * content, so ReplaceImport can lift the page's protection, write one pointer and put the
 * protection back.
 */
#include "ImportSlot.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace sim
{
    namespace
    {
        // Null when a_module imports no such function.
        void** ImportSlot(HMODULE a_module, const char* a_dll, const char* a_function)
        {
            auto* base = reinterpret_cast<std::uint8_t*>(a_module);
            const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
            const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
            if (directory.VirtualAddress == 0) {
                return nullptr;
            }
            // The descriptor table carries no count; an entry whose Name is zero ends it.
            for (const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
                 entry->Name != 0; ++entry) {
                // Import tables spell DLL names in varying case, hence the comparison without
                // case. A descriptor without OriginalFirstThunk has no name list left after
                // loading, since its FirstThunk then holds addresses.
                if (::lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), a_dll) != 0 ||
                    entry->OriginalFirstThunk == 0) {
                    continue;
                }
                // The two arrays run in parallel: the third name belongs to the third slot, so
                // both pointers must advance together, also past entries that are skipped.
                const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + entry->OriginalFirstThunk);
                auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + entry->FirstThunk);
                for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                    // An import by ordinal has no name; its value would be misread as an offset
                    // into the image.
                    if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) {
                        continue;
                    }
                    const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                    if (std::strcmp(reinterpret_cast<const char*>(byName->Name), a_function) == 0) {
                        return reinterpret_cast<void**>(&slots->u1.Function);
                    }
                }
            }
            return nullptr;
        }
    }

    bool ReplaceImport(void* a_module, const char* a_function, void* a_replacement)
    {
        void** slot = ImportSlot(static_cast<HMODULE>(a_module), "KERNEL32.dll", a_function);
        if (slot == nullptr) {
            return false;
        }
        DWORD previous = 0;
        if (!::VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &previous)) {
            return false;
        }
        *slot = a_replacement;
        ::VirtualProtect(slot, sizeof(*slot), previous, &previous);
        return true;
    }
}
