#pragma once
// What a loader reads from a plugin's exported version record, and whether it may load it.

#include "Json.h"

#include "REL/Version.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sim
{
    inline constexpr std::size_t kPluginRecordSize = 604;
    inline constexpr std::uint32_t kPluginRecordVersion = 1;

    struct RecordCheck
    {
        json record;         // the fields, decoded
        std::string refusal;  // empty: the plugin may be loaded
    };

    // a_record: the 604 bytes of SFSEPlugin_Version. A plugin is loaded only when its record
    // version is 1 and its runtime list (ending at the first 0) names the running game version.
    [[nodiscard]] RecordCheck CheckPluginRecord(std::span<const std::uint8_t, kPluginRecordSize> a_record, const REL::Version& a_running);

    // major.minor.build.sub from the packed form (8, 8, 12 and 4 bits).
    [[nodiscard]] std::string PackedVersionText(std::uint32_t a_packed);

    // "1.14.70.0" -> the version; up to four numbers, missing ones 0.
    [[nodiscard]] REL::Version ParseVersion(const std::string& a_text);
}
