#pragma once
// The 604-byte record a plugin exports as SFSEPlugin_Version, which the script extender reads before loading it; the
// one definition of its layout.

#include <cstddef>
#include <cstdint>

namespace SFSE
{
    struct PluginVersionData
    {
        std::uint32_t recordVersion;           // 0
        std::uint32_t pluginVersion;           // 4, packed
        char displayName[256];                 // 8
        char author[256];                      // 264
        std::uint32_t addressFlags;            // 520
        std::uint32_t structureFlags;          // 524
        std::uint32_t compatibleRuntimes[16];  // 528, packed, ends at the first 0
        std::uint32_t hostVersion;             // 592, packed: the oldest script extender it runs on
        std::uint32_t reservedA;               // 596
        std::uint32_t reservedB;               // 600
    };
    static_assert(sizeof(PluginVersionData) == 604);
    static_assert(offsetof(PluginVersionData, displayName) == 8);
    static_assert(offsetof(PluginVersionData, author) == 264);
    static_assert(offsetof(PluginVersionData, addressFlags) == 520);
    static_assert(offsetof(PluginVersionData, compatibleRuntimes) == 528);
    static_assert(offsetof(PluginVersionData, hostVersion) == 592);

    inline constexpr char kVersionDataExport[] = "SFSEPlugin_Version";
}
