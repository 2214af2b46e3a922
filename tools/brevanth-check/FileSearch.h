#pragma once
// Where a player's files ended up when not where the extender and Brevanth look: a bounded search
// and the move that puts a file back, what "*.dll" loads, folders differing only in letter case.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    // Folders below the game folder, and entries read in all.
    inline constexpr std::size_t kSearchDepth = 6;
    inline constexpr std::size_t kSearchEntries = 200000;

    // Matched without ASCII case; relative to a_game, nearest first, then by name. Links are not entered.
    [[nodiscard]] std::vector<std::filesystem::path> find_below(
        const std::filesystem::path& a_game, const std::vector<std::string>& a_names);

    // One sentence naming both places. A folder unpacked one level off (its own Data\SFSE\Plugins)
    // is moved whole.
    [[nodiscard]] std::string move_advice(const std::filesystem::path& a_found, const std::filesystem::path& a_wanted);

    // Windows also matches the 8.3 short name, whose extension is the last one's first three
    // characters: any last extension beginning with "dll" (any case) is loaded.
    [[nodiscard]] bool loaded_by_dll_pattern(std::string_view a_name);

    // Each part exact, else the first listed without case (as Wine picks it), else as given. Windows
    // answers for a name in any case, so only the listing tells the name read.
    [[nodiscard]] std::filesystem::path listed_names(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);

    // Relative to the base.
    struct CaseTwins
    {
        std::filesystem::path read;
        std::vector<std::filesystem::path> others;
    };

    // Outermost first.
    [[nodiscard]] std::vector<CaseTwins> case_twins(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);
}
