#pragma once
// The game versions a plugin record lists, as the plugin's and the check's texts name them.

#include "REL/Version.h"
#include "SFSE/PluginVersionData.h"

#include <string>
#include <string_view>
#include <vector>

namespace Brevanth
{
    // Names in a list for a sentence: "a, b and c" with a_last "and"; one name alone; empty for none.
    [[nodiscard]] std::string ListText(std::vector<std::string> a_names, std::string_view a_last);

    // The record's game versions in its order, up to its first 0.
    [[nodiscard]] std::vector<REL::Version> ListedRuntimes(const SFSE::PluginVersionData& a_record);

    // Whether the record lists a_version, its build included.
    [[nodiscard]] bool ListsRuntime(const SFSE::PluginVersionData& a_record, const REL::Version& a_version);

    // "1.14.70": a game version as a release is named, without its build.
    [[nodiscard]] std::string ReleaseText(const REL::Version& a_version);

    // Joined by ", " and a_last before the last: "1.14.70, 1.14.74 and 1.15.222"; "no game version" for none.
    [[nodiscard]] std::string RuntimesText(const SFSE::PluginVersionData& a_record,
        std::string (*a_name)(const REL::Version&) = ReleaseText, std::string_view a_last = "and");
}
