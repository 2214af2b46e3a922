/*
 * Builds the file name and the mapping name that belong to a game version and platform.
 */
#include "REL/LibraryName.h"

#include "REL/Codec.h"

#include <fmt/format.h>

namespace REL::database
{
    std::string file_name(const Version& a_version, Platform a_platform)
    {
        auto name = fmt::format("versionlib-{}", a_version.string('-'));
        if (a_platform != Platform::kSteam) {
            name += fmt::format("-{}", static_cast<std::int32_t>(a_platform));
        }
        return name + ".bin";
    }

    std::string mapping_name(const Version& a_version, Platform a_platform)
    {
        // The platform number is present for Steam too, and the format number keeps mappings of
        // different formats apart.
        return fmt::format(
            "AddressLibrary-Offsets-v{}-{}-{}", kFormat, a_version.string('-'), static_cast<std::int32_t>(a_platform));
    }
}
