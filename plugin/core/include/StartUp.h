#pragma once
// The post-data-load start-up's stages in the order they run. brevanth-check predicts the stages it can see from files
// in this same order.

#include <array>
#include <cstddef>

namespace Brevanth
{
    enum class StartUpStage
    {
        identifiers,     // the address library opened and every identifier resolved: a bad one ends the game
        static_forms,    // the forms the plugin keeps: a missing one ends the game
        settings,        // Brevanth.ini read and logged
        load_game_sink,  // the settings read again at every game load
        call_sites,      // the hooked calls judged: a failing one leaves the game alone, after a box
        trampoline,      // the block the hooks' jumps live in
        hooks,           // the three calls written
    };

    inline constexpr std::array kStartUp{
        StartUpStage::identifiers,
        StartUpStage::static_forms,
        StartUpStage::settings,
        StartUpStage::load_game_sink,
        StartUpStage::call_sites,
        StartUpStage::trampoline,
        StartUpStage::hooks,
    };

    // A kind left out of the order would never run.
    static_assert(
        [] {
            std::array<int, static_cast<std::size_t>(StartUpStage::hooks) + 1> seen{};
            for (const auto stage : kStartUp) {
                ++seen[static_cast<std::size_t>(stage)];
            }
            for (const int count : seen) {
                if (count != 1) {
                    return false;
                }
            }
            return true;
        }(),
        "every start-up stage runs once");
}
