/*
 * Assembles the record in a consteval function, so the finished values are worked out by the
 * compiler and no start-up code has to fill them.
 */
#pragma once
// The values of the plugin's SFSEPlugin_Version record.

#include "PluginInfo.h"
#include "REL/Version.h"
#include "SFSE/PluginVersionData.h"

#include <cstddef>

inline constexpr REL::Version kRuntime_1_14_70{ 1, 14, 70, 0 };
inline constexpr REL::Version kRuntime_1_14_74{ 1, 14, 74, 0 };
inline constexpr REL::Version kHostVersion{ 0, 2, 13, 0 };

consteval SFSE::PluginVersionData MakeVersionRecord()
{
    SFSE::PluginVersionData data{};
    data.recordVersion = 1;
    data.pluginVersion = kPluginVersion.pack();
    // Leaves out the literal's closing zero, which the value-initialised record already holds; a
    // name too long for the array stops the build.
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
