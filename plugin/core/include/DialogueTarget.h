#pragma once
// The decisions of the menu model selection, over a small view of the game so they can be tested
// without it: which high-process actors are candidates, their order, and the dialogue-target test.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr float kMaxDialogueTargetDistance = 25.0f;

// The keywords the dialogue-target test asks about.
enum class TargetKeyword
{
    kActorTypeHuman,
    kCrewElite,
    kCrewCompanion,
    kCrewGeneric,
    kCrewGenericNoFlavorDialogue,
};

struct DialogueTargetRules
{
    bool mustHaveHumanRace;
    bool mustHaveCrewKeyword;
    bool mustBePlayerTeammate;
    std::uint32_t humanRaceFormID;
};

// The dialogue-target test's answer for one actor: kNone when it can be the target, else the
// first check it failed. The log prints the number.
enum class InvalidDialogueTargetReason : std::uint32_t
{
    kNone = 0,
    kNullActor = 1,
    kPlayerReference = 2,
    kNotAnActor = 3,
    kTooFar = 4,             // more than 25 units from the player
    kNotInDialogue = 5,      // not in dialogue with the player
    kNotHuman = 6,           // while the human race is required
    kNoCrewKeyword = 7,      // while a crew keyword is required
    kNotPlayerTeammate = 8,  // while the player's teammate is required
};

// Checks run in order and each asks the game only when the checks before it passed.
// The view answers: IsNull(), FormID(), FormType(), DistanceToPlayer() (float),
// DialogueWithPlayer() (1 in dialogue), RaceFormID() (nullopt without base or race),
// HasKeyword(TargetKeyword), IsPlayerTeammate().
template <class ActorView>
[[nodiscard]] InvalidDialogueTargetReason TestDialogueTarget(const ActorView& a_actor, const DialogueTargetRules& a_rules)
{
    using enum InvalidDialogueTargetReason;
    if (a_actor.IsNull()) {
        return kNullActor;
    }
    if (a_actor.FormID() == RE::kPlayerRefFormID) {
        return kPlayerReference;
    }
    if (a_actor.FormType() != RE::TESForm::kActorFormType) {
        return kNotAnActor;
    }
    // A distance that is no number (both at infinity, say) or infinite is not within 25 units.
    if (const float distance = a_actor.DistanceToPlayer(); !std::isfinite(distance) || distance > kMaxDialogueTargetDistance) {
        return kTooFar;
    }
    if (a_actor.DialogueWithPlayer() != 1) {
        return kNotInDialogue;
    }
    if (a_rules.mustHaveHumanRace) {
        const std::optional<std::uint32_t> race = a_actor.RaceFormID();
        if (!race || *race != a_rules.humanRaceFormID || !a_actor.HasKeyword(TargetKeyword::kActorTypeHuman)) {
            return kNotHuman;
        }
    }
    if (a_rules.mustHaveCrewKeyword) {
        constexpr TargetKeyword crew[] = { TargetKeyword::kCrewElite, TargetKeyword::kCrewCompanion, TargetKeyword::kCrewGeneric,
            TargetKeyword::kCrewGenericNoFlavorDialogue };
        if (std::none_of(std::begin(crew), std::end(crew), [&](TargetKeyword a_keyword) { return a_actor.HasKeyword(a_keyword); })) {
            return kNoCrewKeyword;
        }
    }
    if (a_rules.mustBePlayerTeammate && !a_actor.IsPlayerTeammate()) {
        return kNotPlayerTeammate;
    }
    return kNone;
}

// Appends the actors in high process that can be candidates: handles above 1 are looked up, and
// a found reference is kept when it is not the player's own and is an actor reference.
// The registry view answers: Count() (read before every step), HandleAt(i), Lookup(handle) (the
// reference, its holder already released, or null), FormID(ref), FormType(ref).
template <class RegistryView, class Ref>
void CollectHighActors(const RegistryView& a_registry, std::vector<Ref>& a_out)
{
    for (std::uint32_t i = 0; i < a_registry.Count(); ++i) {
        const std::uint32_t handle = a_registry.HandleAt(i);
        if (handle <= 1) {
            continue;
        }
        const Ref ref = a_registry.Lookup(handle);
        if (ref != nullptr && a_registry.FormID(ref) != RE::kPlayerRefFormID && a_registry.FormType(ref) == RE::TESForm::kActorFormType) {
            a_out.push_back(ref);
        }
    }
}

// Straight-line distance in single precision.
[[nodiscard]] inline float Distance(const RE::Position3& a_from, const RE::Position3& a_to) noexcept
{
    const float dx = a_from.x - a_to.x;
    const float dy = a_from.y - a_to.y;
    const float dz = a_from.z - a_to.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The candidate order over distances: finite ones ascending, then every distance that is not a
// finite number (NaN, infinity), among themselves in any order. A strict weak order even with NaN,
// which a plain "<" is not.
[[nodiscard]] inline bool NearerThan(float a_left, float a_right) noexcept
{
    const bool leftFinite = std::isfinite(a_left);
    if (leftFinite != static_cast<bool>(std::isfinite(a_right))) {
        return leftFinite;
    }
    return leftFinite && a_left < a_right;
}

// Nearest to the player first; equally distant candidates may come in either order, and those
// whose distance is not a finite number come last.
template <class Ref, class PositionOf>
void OrderByDistance(std::vector<Ref>& a_candidates, const RE::Position3& a_player, PositionOf a_positionOf)
{
    std::sort(a_candidates.begin(), a_candidates.end(), [&](const Ref& a_left, const Ref& a_right) {
        return NearerThan(Distance(a_positionOf(a_left), a_player), Distance(a_positionOf(a_right), a_player));
    });
}
