#pragma once
// Finding the game folder and its files as players lay them out: names match without letter case
// (as Windows and Proton do, also on a Linux disk); under Proton, Documents lies in the game's prefix.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    inline constexpr std::string_view kGameExe = "Starfield.exe";
    inline constexpr std::string_view kPluginFile = "Brevanth.dll";
    // Below the game folder: where the script extender loads plugins from.
    inline const std::filesystem::path kPluginFolder = std::filesystem::path("Data") / "SFSE" / "Plugins";
    // Below Documents: where the script extender and Brevanth write their logs.
    inline const std::filesystem::path kLogFolder = std::filesystem::path("My Games") / "Starfield" / "SFSE" / "Logs";
    inline constexpr std::string_view kSteamAppId = "1716740";

    // Without ASCII letter case, as Windows compares them.
    [[nodiscard]] bool same_name(const std::filesystem::path& a_left, const std::filesystem::path& a_right);
    [[nodiscard]] bool starts_with_name(std::string_view a_text, std::string_view a_prefix) noexcept;

    // Each part matched exactly, else without ASCII case; one that matches nothing is kept as
    // given, so a missing file keeps the asked name.
    [[nodiscard]] std::filesystem::path find_path(
        const std::filesystem::path& a_base, const std::filesystem::path& a_relative);

    // As Windows names it: absolute, no "." or ".." parts (GAME/Data/.. is GAME), no trailing
    // separator. As given when it cannot be made absolute.
    [[nodiscard]] std::filesystem::path normal_path(const std::filesystem::path& a_path);

    // The nearest folder holding Starfield.exe: a_start, a given file's folder, or one above it.
    [[nodiscard]] std::optional<std::filesystem::path> game_folder_of(const std::filesystem::path& a_start);

    // For LIBRARY/steamapps/common/FOLDER: in LIBRARY/steamapps/compatdata/1716740/pfx, whether it
    // exists yet or not; none for any other layout.
    [[nodiscard]] std::optional<std::filesystem::path> proton_documents(const std::filesystem::path& a_game);

    // The "path" values, in file order.
    [[nodiscard]] std::vector<std::filesystem::path> vdf_library_paths(std::string_view a_text);

    // A few folders take a few KB; 4,000 libraries about 1 MB.
    inline constexpr std::uintmax_t kLargestLibraryList = std::uintmax_t{ 16 } << 20;

    struct SteamGames
    {
        std::vector<std::filesystem::path> games;
        std::string problem;  // libraryfolders.vdf was too large to read
    };

    // Each LIBRARY/steamapps/common/Starfield holding Starfield.exe, once, for a_steam itself (such
    // as ~/.steam/steam) and then the libraries its steamapps/libraryfolders.vdf lists.
    [[nodiscard]] SteamGames steam_game_folders(const std::filesystem::path& a_steam);
}
