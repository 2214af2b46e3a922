#pragma once
// Two game threads at once: one sets up the menu's model again and again while the other sends game loads, rewriting
// the settings file before each, so the plugin's reloads and hooks run side by side.

#include "Json.h"

#include <filesystem>

namespace sim
{
    class World;

    // a_event: {"rounds": set-ups (100), "texts": settings texts written in turn before each load, "maxLoads": (10 ×
    // rounds)}; loads go on until the set-ups are done. Answers {"setUps", "loads", "outcomes": [{"npcBase",
    // "armourActor", "menuActorKeywords", "menuActorArmour", "count"}]}: each distinct result and how often it came.
    [[nodiscard]] json LoadsDuringSetUps(World& a_world, const std::filesystem::path& a_ini, const json& a_event);
}
