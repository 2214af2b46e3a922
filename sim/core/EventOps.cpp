// Events: the load-game event source and its sinks, and the three callees of the menu-model
// function (what the game does at the hooked call sites).

#include "Operations.h"
#include "GameOps.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sim
{
    GameEventSource* GameOps::LoadGameSource()
    {
        W().Count(Op::loadGameSource);
        return &game::loadGameSource;
    }

    void GameOps::RegisterSink(GameEventSource* a_source, void* a_sink)
    {
        auto& w = W();
        w.Count(Op::registerSink);
        if (a_source != &game::loadGameSource || a_sink == nullptr) {
            w.Fault(fmt::format("register sink: source {} or sink {} is wrong", Address(a_source), Address(a_sink)));
            return;
        }
        if (std::find(w._sinks.begin(), w._sinks.end(), a_sink) == w._sinks.end()) {
            w._sinks.push_back(a_sink);
        }
    }

    void GameOps::OnNpc(const void* a_npc)
    {
        W()._trace.npc.push_back({ a_npc });
    }

    std::uint8_t GameOps::OnAnimations(const void* a_actor, const void* a_keyword)
    {
        auto& w = W();
        w._trace.animations.push_back({ a_actor, a_keyword, w._animationAnswer });
        return w._animationAnswer;
    }

    // Dresses the menu's model in what the actor wears; answers the number of pieces.
    std::int32_t GameOps::OnArmour(const GameReference* a_actor, std::uint64_t a_value)
    {
        auto& w = W();
        const auto* ref = w.ReferenceOf(a_actor);
        std::vector<std::string> items = ref != nullptr ? ref->form.info->armour : std::vector<std::string>{};
        const std::int32_t answer = ref != nullptr ? static_cast<std::int32_t>(items.size()) : -1;
        if (w._menuActor != nullptr) {
            w._menuActor->form.info->armour = items;
        }
        w._trace.armour.push_back({ a_actor, a_value, answer, std::move(items) });
        return answer;
    }
}

extern "C" sim::GameBaseForm* SimNpcForMenuModel(sim::GameBaseForm* a_npc)
{
    sim::GameOps::OnNpc(a_npc);
    return a_npc;
}

extern "C" std::uint8_t SimStartMenuAnimations(sim::GameReference* a_actor, sim::GameBaseForm* a_keyword)
{
    return sim::GameOps::OnAnimations(a_actor, a_keyword);
}

extern "C" std::int32_t SimCopyWornArmour(sim::GameReference* a_actor, std::uint64_t a_value)
{
    return sim::GameOps::OnArmour(a_actor, a_value);
}
