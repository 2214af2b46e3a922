/*
 * Decodes the packed versions in the plugin's SFSE record and turns them into text or a yes/no
 * answer. ListsRuntime and RuntimesText both read the record through ListedRuntimes, so they agree
 * on where the list ends.
 */
#include "RuntimesText.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Brevanth
{
    std::string ListText(std::vector<std::string> a_names, std::string_view a_last)
    {
        if (a_names.size() < 2) {
            return a_names.empty() ? std::string() : a_names[0];
        }
        // Copied out before pop_back destroys it. With "or" as a_last, {A, B, C} gives "A, B or C"
        // and {A, B} gives "A or B".
        const auto last = a_names.back();
        a_names.pop_back();
        return fmt::format("{} {} {}", fmt::join(a_names, ", "), a_last, last);
    }

    std::vector<REL::Version> ListedRuntimes(const SFSE::PluginVersionData& a_record)
    {
        std::vector<REL::Version> out;
        for (const auto packed : a_record.compatibleRuntimes) {
            // The first zero ends the list, even if entries follow it; an array without a zero is
            // read to its end.
            if (packed == 0) {
                break;
            }
            out.push_back(REL::Version::unpack(packed));
        }
        return out;
    }

    bool ListsRuntime(const SFSE::PluginVersionData& a_record, const REL::Version& a_version)
    {
        const auto runtimes = ListedRuntimes(a_record);
        return std::ranges::any_of(
            runtimes, [&](const REL::Version& a_listed) { return a_listed.pack() == a_version.pack(); });
    }

    std::string ReleaseText(const REL::Version& a_version)
    {
        return fmt::format("{}.{}.{}", a_version.major(), a_version.minor(), a_version.patch());
    }

    std::string RuntimesText(
        const SFSE::PluginVersionData& a_record, std::string (*a_name)(const REL::Version&), std::string_view a_last)
    {
        std::vector<std::string> names;
        for (const auto& version : ListedRuntimes(a_record)) {
            names.push_back(a_name(version));
        }
        // ListText would return an empty string here.
        return names.empty() ? std::string("no game version") : ListText(std::move(names), a_last);
    }
}
