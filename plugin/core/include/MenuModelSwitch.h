#pragma once
// Hook 1's decision, over a view of the game so it can be tested without it: whether the container
// menu's model switches to the player's dialogue target, and to which NPC base. Collect the actors
// in high process, order them by distance, test them in that order, select the first that passes
// or exit, and store the selection.

#include "DialogueTarget.h"
#include "PluginLog.h"
#include "PluginLogText.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

// The game as the decision asks it: the container menu, the actors in high process (a
// HighActorRegistry whose Ref is the game's Ref), where the player and each candidate stand, each
// candidate as the dialogue-target test asks it, a candidate's NPC base (null when it has none),
// the texts the log names them by, and the selection the other hooks read.
template <class G>
concept MenuModelGame = requires(const G& a_game, typename G::Ref a_ref, typename G::Base a_base)
{
    {
        a_game.IsContainerMenuOpen()
        } -> std::convertible_to<bool>;
    {
        a_game.IsTakeAllButtonVisible()
        } -> std::convertible_to<bool>;
    {
        a_game.HighActors()
        } -> HighActorRegistry;
    {
        a_game.PlayerPosition()
        } -> std::convertible_to<RE::Position3>;
    {
        a_game.PositionOf(a_ref)
        } -> std::convertible_to<RE::Position3>;
    {
        a_game.Candidate(a_ref)
        } -> DialogueCandidate;
    {
        a_game.BaseOf(a_ref)
        } -> std::convertible_to<typename G::Base>;
    {
        a_game.Describe(a_ref)
        } -> std::convertible_to<std::string>;
    {
        a_game.DescribeBase(a_base)
        } -> std::convertible_to<std::string>;
    a_game.ClearSelection();
    a_game.StoreSelection(a_ref, a_base);
};

namespace MenuModelSwitch
{
    // The NPC base the game's own function is then called with: the dialogue target's when the
    // model switches (the selection stored), else a_playerBase (the selection cleared). Each exit
    // is logged; a_switchModel is bDynamicallySwitchMenuModel. Named as the hook is, for its lines.
    template <MenuModelGame Game>
    [[nodiscard]] typename Game::Base IsTESNPC(
        const Game& a_game, typename Game::Base a_playerBase, bool a_switchModel, const DialogueTargetRules& a_rules)
    {
        using Ref = typename Game::Ref;
        a_game.ClearSelection();

        if (!a_game.IsContainerMenuOpen()) {
            LOG_ERROR(LogText::kMenuNotOpen);
            return a_playerBase;
        }
        if (!a_switchModel || !a_game.IsTakeAllButtonVisible()) {
            LOG_INFO(LogText::kTakeAllButtonHidden);
            return a_playerBase;
        }
        if (a_playerBase == nullptr) {
            LOG_ERROR("exiting | thePlayerActorBase is nullptr");
            return a_playerBase;
        }

        const auto registry = a_game.HighActors();
        std::vector<KeyedCandidate<Ref>> highActors;
        highActors.reserve(registry.Count());
        const RE::Position3 player = a_game.PlayerPosition();
        CollectHighActors(
            registry, [&](Ref a_actor) { highActors.push_back(Keyed(a_actor, a_game.PositionOf(a_actor), player)); });
        if (highActors.empty()) {
            LOG_ERROR(LogText::kNoHighActors);
            return a_playerBase;
        }
        OrderByDistance(highActors);

        Ref target = nullptr;
        for (const auto& [key, candidate] : highActors) {
            const InvalidDialogueTargetReason reason = TestDialogueTarget(a_game.Candidate(candidate), a_rules);
            const auto code = static_cast<std::uint32_t>(reason);
            if (reason != InvalidDialogueTargetReason::kNone) {
                LOG_INFO(LogText::kSkippingCandidate, a_game.Describe(candidate), code);
                continue;
            }
            LOG_INFO(LogText::kSelectingCandidate, a_game.Describe(candidate), code);
            target = candidate;
            break;
        }
        if (target == nullptr) {
            LOG_ERROR(LogText::kNoDialogueTarget);
            return a_playerBase;
        }

        const typename Game::Base targetBase = a_game.BaseOf(target);
        if (targetBase == nullptr) {
            LOG_ERROR("exiting | PlayerDialogueTargetActorBase is nullptr");
            return a_playerBase;
        }

        LOG_INFO("switching DialogueTarget model to PlayerDialogueTargetActorBase {}", a_game.DescribeBase(targetBase));
        a_game.StoreSelection(target, targetBase);
        return targetBase;
    }
}
