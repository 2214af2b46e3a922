#pragma once
// Whether the installed script extender loads Brevanth on this game version at all. From 0.2.17
// (the 1.15 games) it reads the record by rules under which only the listed versions count.

#include "REL/Version.h"
#include "SFSE/PluginVersionData.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace check
{
    // "sfse_1_15_222.dll" -> 1.15.222.0.
    [[nodiscard]] std::optional<REL::Version> served_game(std::string_view a_file);

    // By the script extender made for a_game.
    [[nodiscard]] bool newer_record_rules(const REL::Version& a_game) noexcept;

    struct GameSupport
    {
        std::string game;          // "1.15.222"
        std::string extenderFile;  // empty: none installed serves it
        bool supported{ true };    // false: the 1.15 rules bind the record to a list without this game
        std::string text;          // when not: what it means, then what to do
        std::string verdict;       // when not: the plain statement alone
        std::string first;         // when not: for a player, without the record's terms
        std::string choices;       // when not: what the player can do
    };

    // a_game: the game folder.
    [[nodiscard]] GameSupport judge_game_support(
        const std::filesystem::path& a_game, const REL::Version& a_version, const SFSE::PluginVersionData& a_record);
}
