#pragma once
// The names of an address library: its file, and the shared mapping of its decoded table.

#include "REL/Version.h"

#include <cstdint>
#include <string>

namespace REL
{
    // The runtime platform of the game; the number is part of the file and mapping names.
    enum class Platform : std::int32_t
    {
        kUnknown = -1,
        kSteam = 0,
        kMicrosoftStore = 1
    };
}

namespace REL::database
{
    // "versionlib-1-2-3-4.bin" (Steam), "versionlib-1-2-3-4-1.bin" (Microsoft Store).
    [[nodiscard]] std::string file_name(const Version& a_version, Platform a_platform);
    // "AddressLibrary-Offsets-v2-1-2-3-4-0".
    [[nodiscard]] std::string mapping_name(const Version& a_version, Platform a_platform);
}
