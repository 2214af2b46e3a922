#pragma once
// SFSEPlugin_Version: the 604-byte record the script extender reads before loading the plugin.

#include "REL/Version.h"

#include <cstddef>
#include <cstdint>

struct PluginVersionData
{
    std::uint32_t recordVersion;          // 0
    std::uint32_t pluginVersion;          // 4
    char displayName[256];                // 8
    char author[256];                     // 264
    std::uint32_t addressFlags;           // 520
    std::uint32_t structureFlags;         // 524
    std::uint32_t compatibleRuntimes[16]; // 528, ends at the first 0
    std::uint32_t hostVersion;            // 592
    std::uint32_t reservedA;              // 596
    std::uint32_t reservedB;              // 600
};
static_assert(sizeof(PluginVersionData) == 604);
static_assert(offsetof(PluginVersionData, displayName) == 8);
static_assert(offsetof(PluginVersionData, author) == 264);
static_assert(offsetof(PluginVersionData, addressFlags) == 520);
static_assert(offsetof(PluginVersionData, compatibleRuntimes) == 528);
static_assert(offsetof(PluginVersionData, hostVersion) == 592);

inline constexpr char kDisplayName[] = "Brevanth - SFSE Plugin by Oskelind";
inline constexpr char kAuthor[] = "Oskelind";
inline constexpr REL::Version kPluginVersion{ 3, 0, 0, 0 };
inline constexpr REL::Version kRuntime_1_14_70{ 1, 14, 70, 0 };
inline constexpr REL::Version kRuntime_1_14_74{ 1, 14, 74, 0 };
inline constexpr REL::Version kHostVersion{ 0, 2, 13, 0 };

consteval PluginVersionData MakeVersionRecord()
{
    PluginVersionData data{};
    data.recordVersion = 1;
    data.pluginVersion = kPluginVersion.pack();
    for (std::size_t i = 0; i + 1 < sizeof(kDisplayName); ++i) {
        data.displayName[i] = kDisplayName[i];
    }
    for (std::size_t i = 0; i + 1 < sizeof(kAuthor); ++i) {
        data.author[i] = kAuthor[i];
    }
    data.addressFlags = 2;
    data.structureFlags = 8;
    data.compatibleRuntimes[0] = kRuntime_1_14_70.pack();
    data.compatibleRuntimes[1] = kRuntime_1_14_74.pack();
    data.hostVersion = kHostVersion.pack();
    return data;
}
