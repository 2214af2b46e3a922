// Events: the load-game event source and its sinks, and the three callees of the menu-model
// function (what the game does at the hooked call sites).

#include "Operations.h"
#include "GameOps.h"
#include "GuardedCall.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace sim
{
    GameEventSource* GameOps::LoadGameSource(World& a_world)
    {
        a_world.Calls().Count(Op::loadGameSource);
        return &game::loadGameSource;
    }

    void GameOps::RegisterSink(World& a_world, GameEventSource* a_source, void* a_sink)
    {
        a_world.Calls().Count(Op::registerSink);
        if (a_source != &game::loadGameSource || a_sink == nullptr) {
            a_world.Fault(
                fmt::format("register sink: source {} or sink {} is wrong", Address(a_source), Address(a_sink)));
            return;
        }
        if (std::find(a_world.LoadGameSinks().begin(), a_world.LoadGameSinks().end(), a_sink) ==
            a_world.LoadGameSinks().end()) {
            a_world.LoadGameSinks().push_back(a_sink);
        }
    }

    // The source lets go of its sinks: each deleting destructor, asked to free, must leave the plugin's static object
    // as it is.
    void GameOps::ReleaseSinks(World& a_world)
    {
        for (void* sink : std::vector<void*>(a_world.LoadGameSinks())) {
            std::uint64_t before = 0;
            std::memcpy(&before, sink, sizeof(before));
            const auto* const* vtable = *static_cast<const void* const* const*>(sink);
            (void)CallPlugin(a_world, "the load-game sink's slot 0 (the deleting destructor)",
                vtable[kSlotDeletingDestructor], { sink, PluginArgument::Narrow(kDestructorFrees) });
            std::uint64_t after = 0;
            std::memcpy(&after, sink, sizeof(after));
            if (after != before) {
                a_world.Fault(
                    fmt::format("the load-game sink's deleting destructor changed the sink ({}), a static object "
                                "of the plugin: its table pointer {} is now {}",
                        Address(sink), Hex(before), Hex(after)));
            }
        }
        a_world.LoadGameSinks().clear();
    }

    GameBaseForm* GameOps::NpcForMenuModel(World& a_world, GameBaseForm* a_npc)
    {
        a_world.Model().trace.npc.push_back({ a_npc });
        return a_npc;
    }

    // The host's reading of the game's animation start: it gives the actor the keyword passed (a face archetype in the
    // game), so a hook must remove face keywords after it.
    std::uint8_t GameOps::StartMenuAnimations(World& a_world, GameReference* a_actor, GameBaseForm* a_keyword)
    {
        a_world.Model().trace.animations.push_back({ a_actor, a_keyword, a_world.Model().animationAnswer });
        auto* ref = a_world.ReferenceOf(a_actor);
        if (ref != nullptr && a_world.InfoOf(a_keyword) != nullptr) {
            auto& keywords = ref->form.info->keywords;
            auto* keyword = &a_keyword->form;
            if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end()) {
                keywords.push_back(keyword);
            }
        }
        return a_world.Model().animationAnswer;
    }

    // Answers the number of pieces.
    std::int32_t GameOps::CopyWornArmour(World& a_world, GameReference* a_actor, std::uint64_t a_value)
    {
        const auto* ref = a_world.ReferenceOf(a_actor);
        std::vector<std::string> items = ref != nullptr ? ref->form.info->armour : std::vector<std::string>{};
        const std::int32_t answer = ref != nullptr ? static_cast<std::int32_t>(items.size()) : -1;
        if (a_world.Model().menuActor != nullptr) {
            a_world.Model().menuActor->form.info->armour = items;
        }
        a_world.Model().trace.armour.push_back({ a_actor, a_value, answer, std::move(items) });
        return answer;
    }
}

namespace sim
{
    void ReleaseLoadGameSinks(World& a_world) { GameOps::ReleaseSinks(a_world); }
}
