/*
 * Reads facts about the running executable: its load address, its mapped size from the PE headers
 * found at that address, and its product version from the version resource of its file on disk.
 * ImageSize builds on ImageBase, while ImageVersion goes through the file's path and throws
 * ScenarioError when the resource is absent or contradicts itself.
 */
#include "HostImage.h"

#include "Json.h"
#include "Win32Text.h"

#include <windows.h>

#include <vector>

namespace sim
{
    // A null name yields the handle of the process's executable, and that handle is its load
    // address.
    std::uintptr_t ImageBase() { return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)); }

    std::size_t ImageSize()
    {
        const auto base = ImageBase();
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
        return nt->OptionalHeader.SizeOfImage;
    }

    GameVersion ImageVersion()
    {
        wchar_t path[MAX_PATH]{};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        const DWORD size = ::GetFileVersionInfoSizeW(path, nullptr);
        std::vector<std::byte> resource(size);
        VS_FIXEDFILEINFO* fixed = nullptr;
        wchar_t* text = nullptr;
        UINT length = 0;
        if (size == 0 || !::GetFileVersionInfoW(path, 0, size, resource.data()) ||
            !::VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
            !::VerQueryValueW(resource.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                reinterpret_cast<void**>(&text), &length)) {
            throw ScenarioError("the host's image has no version resource");
        }
        // Each DWORD packs two 16-bit parts, high word first: 0x0001000E gives 1, then 14.
        const GameVersion version{ HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
            HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS) };
        if (Narrow(text) != version.Text()) {
            throw ScenarioError(
                "the host's ProductVersion text " + Narrow(text) + " is not its fixed version " + version.Text());
        }
        return version;
    }
}
