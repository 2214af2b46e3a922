#pragma once
// Finding the game folder and the files in it as players lay them out: a file or folder inside
// the game folder stands for it, names are matched without regard to letter case (as Windows and
// Proton do, also on a Linux file system), and under Proton the plugin's Documents folder lies
// in the game's prefix beside its Steam library. Portable: only std::filesystem.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    inline constexpr std::string_view kGameExe = "Starfield.exe";
    inline constexpr std::string_view kSteamAppId = "1716740";

    // Whether two file names are the same without regard to ASCII letter case, as Windows compares them.
    [[nodiscard]] bool same_name(const std::filesystem::path& a_left, const std::filesystem::path& a_right);

    // a_relative below a_base, each part matched exactly or else without regard to ASCII letter
    // case. A part that matches nothing is kept as given, so a missing file keeps the asked name.
    [[nodiscard]] std::filesystem::path find_path(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);

    // a_path as Windows names it: absolute, without "." and ".." parts (GAME/Data/.. is GAME)
    // and without a trailing separator. As given when it cannot be made absolute.
    [[nodiscard]] std::filesystem::path normal_path(const std::filesystem::path& a_path);

    // The folder holding Starfield.exe: a_start itself when it is that folder, the folder of a file
    // given (Starfield.exe or any other), or the nearest folder above that holds it. None when no
    // folder up to the root holds it.
    [[nodiscard]] std::optional<std::filesystem::path> game_folder_of(const std::filesystem::path& a_start);

    // The Documents folder of the game's Proton prefix when a_game lies in a Steam library
    // (LIBRARY/steamapps/common/FOLDER beside LIBRARY/steamapps/compatdata/1716740/pfx), whether it
    // exists yet or not; none for any other layout.
    [[nodiscard]] std::optional<std::filesystem::path> proton_documents(const std::filesystem::path& a_game);

    // The library folders ("path" values) of a Steam libraryfolders.vdf text, in file order.
    [[nodiscard]] std::vector<std::filesystem::path> vdf_library_paths(std::string_view a_text);

    // A libraryfolders.vdf lists a few folders in a few KB; 4,000 libraries take about 1 MB.
    inline constexpr std::uintmax_t kLargestLibraryList = std::uintmax_t{ 16 } << 20;

    struct SteamGames
    {
        std::vector<std::filesystem::path> games;
        std::string problem;  // why libraryfolders.vdf was not read, when it was too large
    };

    // The Starfield folders of the Steam libraries that a_steam (a Steam installation, such as
    // ~/.steam/steam) lists in steamapps/libraryfolders.vdf, itself first: each
    // LIBRARY/steamapps/common/Starfield that holds Starfield.exe, each folder once.
    [[nodiscard]] SteamGames steam_game_folders(const std::filesystem::path& a_steam);
}
