#pragma once
// Hook 1's decision over a view of the game, testable without it: whether the container menu's model switches to the
// player's dialogue target, and to which NPC base; then hook 1 whole, which hands the selection over.

#include "DialogueTarget.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "Settings.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

// The view only answers questions; the selection is the decision's result. Ref is also the HighActorRegistry's Ref;
// BaseOf answers null for a candidate with no NPC base.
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
};

namespace MenuModelSwitch
{
    // The NPC base the game's own function is called with, and the selection (both null unless the model switches).
    template <class Ref, class Base>
    struct Choice
    {
        Base npcBase;
        Ref target;
        Base targetBase;

        bool operator==(const Choice&) const = default;
    };

    // Each exit is logged to a_log; a_switchModel is bDynamicallySwitchMenuModel.
    template <MenuModelGame Game>
    [[nodiscard]] Choice<typename Game::Ref, typename Game::Base> ChooseMenuModel(const Game& a_game,
        typename Game::Base a_playerBase, bool a_switchModel, const DialogueTargetRules& a_rules,
        const PluginLog& a_log)
    {
        using Ref = typename Game::Ref;
        const Choice<Ref, typename Game::Base> unchanged{ a_playerBase, nullptr, nullptr };

        if (!a_game.IsContainerMenuOpen()) {
            a_log(LogCatalogue::kMenuNotOpen);
            return unchanged;
        }
        if (!a_switchModel || !a_game.IsTakeAllButtonVisible()) {
            a_log(LogCatalogue::kTakeAllButtonHidden);
            return unchanged;
        }
        if (a_playerBase == nullptr) {
            a_log(LogCatalogue::kNoPlayerBase);
            return unchanged;
        }

        const auto registry = a_game.HighActors();
        std::vector<KeyedCandidate<Ref>> highActors;
        highActors.reserve(registry.Count());
        const RE::Position3 player = a_game.PlayerPosition();
        CollectHighActors(
            registry, [&](Ref a_actor) { highActors.push_back(Keyed(a_actor, a_game.PositionOf(a_actor), player)); });
        if (highActors.empty()) {
            a_log(LogCatalogue::kNoHighActors);
            return unchanged;
        }
        OrderByDistance(highActors);

        Ref target = nullptr;
        for (const auto& [key, candidate] : highActors) {
            const InvalidDialogueTargetReason reason = TestDialogueTarget(a_game.Candidate(candidate), a_rules);
            const auto code = static_cast<std::uint32_t>(reason);
            const auto describe = [&] { return a_game.Describe(candidate); };
            if (reason != InvalidDialogueTargetReason::kNone) {
                a_log(LogCatalogue::kSkippingCandidate, describe, code);
                continue;
            }
            a_log(LogCatalogue::kSelectingCandidate, describe, code);
            target = candidate;
            break;
        }
        if (target == nullptr) {
            a_log(LogCatalogue::kNoDialogueTarget);
            return unchanged;
        }

        const typename Game::Base targetBase = a_game.BaseOf(target);
        if (targetBase == nullptr) {
            a_log(LogCatalogue::kNoTargetBase);
            return unchanged;
        }

        a_log(LogCatalogue::kModelSwitched, [&] { return a_game.DescribeBase(targetBase); });
        return { targetBase, target, targetBase };
    }

    // Hook 1 whole: the switches read once, the decision, and its selection (empty when the model does not switch)
    // handed to hooks 2 and 3.
    template <MenuModelGame Game>
    requires std::same_as<typename Game::Ref, RE::Actor*> && std::same_as<typename Game::Base, RE::TESNPC*>
    [[nodiscard]] RE::TESNPC* SetUp(const Game& a_game, RE::TESNPC* a_playerBase, std::uint32_t a_humanRaceFormID)
    {
        const Settings settings = CurrentSettings();
        const DialogueTargetRules rules{ settings.bDialogueTargetMustHaveHumanRace != 0,
            settings.bDialogueTargetMustHaveCrewKeyword != 0, settings.bDialogueTargetMustBePlayerTeammate != 0,
            a_humanRaceFormID };
        const auto choice = ChooseMenuModel(a_game, a_playerBase, settings.bDynamicallySwitchMenuModel != 0, rules,
            PluginLog{ settings.bLogging == 1 });
        PublishMenuModelSelection({ choice.target, choice.targetBase });
        return choice.npcBase;
    }
}
