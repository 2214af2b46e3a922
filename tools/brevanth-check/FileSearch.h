#pragma once
// Where a player's files ended up when they are not where the script extender and Brevanth look
// for them: a bounded search of the game folder and the move that puts a file back, the files the
// extender's "*.dll" pattern loads beside the plugin, and folders whose names differ only in
// letter case. Portable: only std::filesystem.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    // How far the search goes: folders below the game folder, and entries read in all.
    inline constexpr std::size_t kSearchDepth = 6;
    inline constexpr std::size_t kSearchEntries = 200000;

    // The files below a_game named one of a_names (without regard to ASCII letter case), relative
    // to a_game: nearest first, then in name order. Linked folders are not entered.
    [[nodiscard]] std::vector<std::filesystem::path> find_below(
        const std::filesystem::path& a_game, const std::vector<std::string>& a_names);

    // What to do with a_found (relative to the game folder) so that it lands at a_wanted (relative
    // too): one sentence that names both places. A folder unpacked one level off (its own
    // Data\SFSE\Plugins) is moved as a whole.
    [[nodiscard]] std::string move_advice(const std::filesystem::path& a_found, const std::filesystem::path& a_wanted);

    // Whether the script extender's "*.dll" search matches a file name: Windows also matches the
    // 8.3 short name, whose extension is the first three characters of the last one, so every
    // name whose last extension begins with "dll" (any case) is loaded.
    [[nodiscard]] bool loaded_by_dll_pattern(std::string_view a_name);

    // a_relative below a_base with the names as the folders list them: each part the entry of
    // that exact name, else the first the folder lists without regard to case (as Wine picks it),
    // else as given. Windows answers for a name in any case, so only the listing tells the name read.
    [[nodiscard]] std::filesystem::path listed_names(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);

    // A folder on the way to a file that has twins differing only in letter case: the one the
    // game reads and the others, relative to the base.
    struct CaseTwins
    {
        std::filesystem::path read;
        std::vector<std::filesystem::path> others;
    };

    // The folders of a_relative's parent path below a_base that have such twins, outermost first.
    [[nodiscard]] std::vector<CaseTwins> case_twins(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);
}
