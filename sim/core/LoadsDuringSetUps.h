#pragma once
// Two game threads at once: one sets up the container menu's model again and again while the
// other sends game loads, rewriting the settings file before each, so the plugin's reloads and
// its hooks run side by side.

#include "Json.h"

#include <filesystem>

namespace sim
{
    class World;

    // a_event: {"rounds": n (set-ups, 100), "texts": [settings texts written in turn before each
    // load], "maxLoads": loads at most (10 × rounds)}. Loads go on until the set-ups are done.
    // Answers {"setUps": n, "loads": n, "outcomes": [{"npcBase", "armourActor",
    // "menuActorKeywords", "menuActorArmour", "count"}, ...]}: each distinct result of a set-up
    // and how often it came out.
    [[nodiscard]] json LoadsDuringSetUps(World& a_world, const std::filesystem::path& a_ini, const json& a_event);
}
