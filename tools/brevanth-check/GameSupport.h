#pragma once
// Whether the installed script extender will load Brevanth on this game version at all, in plain
// words for the player. The script extender's DLL names the game version it serves
// ("sfse_1_15_222.dll"); the releases for the 1.15 games (0.2.17 and later) read a version record
// by newer rules, under which Brevanth's record counts only for the game versions it lists.

#include "REL/Version.h"
#include "SFSE/PluginVersionData.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace check
{
    // The game version an extender DLL's file name serves: "sfse_1_15_222.dll" -> 1.15.222.0.
    [[nodiscard]] std::optional<REL::Version> served_game(std::string_view a_file);

    // Whether the script extender made for a_game reads records by the newer rules.
    [[nodiscard]] bool newer_record_rules(const REL::Version& a_game) noexcept;

    struct GameSupport
    {
        std::string game;          // "1.15.222"
        std::string extenderFile;  // the installed DLL that serves it; empty: none
        bool supported{ true };    // false: the 1.15 rules bind the record to a list without this game
        std::string text;          // when not: what it means, then what to do
        std::string verdict;       // when not: the plain statement alone
        std::string first;         // when not: the same for a player, without the record's terms
        std::string choices;       // when not: what the player can do
    };

    // a_game: the game folder; a_version: the game's version; a_record: Brevanth's record.
    [[nodiscard]] GameSupport judge_game_support(
        const std::filesystem::path& a_game, const REL::Version& a_version, const SFSE::PluginVersionData& a_record);
}
