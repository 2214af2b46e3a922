#pragma once
// The menu's model as the menu-model function sets it up, and what its callees saw.

#include "Layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
    struct SetupTrace
    {
        struct NpcCall
        {
            const void* argument;
        };
        struct AnimationCall
        {
            const void* actor;
            const void* keyword;
            std::uint8_t answer;
        };
        struct ArmourCall
        {
            const void* actor;
            std::uint64_t value;
            std::int32_t answer;
            std::vector<std::string> items;
        };

        std::vector<NpcCall> npc;
        std::vector<AnimationCall> animations;
        std::vector<ArmourCall> armour;
    };

    struct MenuModelState
    {
        GameReference* menuActor{ nullptr };
        std::vector<GameForm*> menuActorKeywords;  // restored at every model set-up
        GameBaseForm* animationKeyword{ nullptr };
        std::uint64_t setupValue{ 0 };
        std::uint8_t animationAnswer{ 1 };

        SetupTrace trace;
    };
}
