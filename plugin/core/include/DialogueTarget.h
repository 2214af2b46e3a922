#pragma once
// The menu model selection's decisions over a small view of the game, testable without it: the candidates, their order
// and the dialogue-target test.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

inline constexpr float kMaxDialogueTargetDistance = 25.0f;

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

// kNone when the actor can be the target, else the first check it failed; the log prints the number.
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

// One candidate as the dialogue-target test asks the game about it: DialogueWithPlayer() is 1 in
// dialogue, RaceFormID() nullopt without base or race.
template <class V>
concept DialogueCandidate = requires(const V& a_actor, TargetKeyword a_keyword)
{
    {
        a_actor.IsNull()
        } -> std::convertible_to<bool>;
    {
        a_actor.FormID()
        } -> std::convertible_to<std::uint32_t>;
    {
        a_actor.FormType()
        } -> std::convertible_to<std::uint8_t>;
    {
        a_actor.DistanceToPlayer()
        } -> std::convertible_to<float>;
    {
        a_actor.DialogueWithPlayer()
        } -> std::convertible_to<std::int32_t>;
    {
        a_actor.RaceFormID()
        } -> std::convertible_to<std::optional<std::uint32_t>>;
    {
        a_actor.HasKeyword(a_keyword)
        } -> std::convertible_to<bool>;
    {
        a_actor.IsPlayerTeammate()
        } -> std::convertible_to<bool>;
};

// Checks run in order and each asks the game only when the checks before it passed.
template <DialogueCandidate ActorView>
[[nodiscard]] InvalidDialogueTargetReason TestDialogueTarget(
    const ActorView& a_actor, const DialogueTargetRules& a_rules)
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
    // NaN (both at infinity, say) or infinity is not within 25 units.
    if (const float distance = a_actor.DistanceToPlayer();
        !std::isfinite(distance) || distance > kMaxDialogueTargetDistance) {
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
        constexpr TargetKeyword crew[] = { TargetKeyword::kCrewElite, TargetKeyword::kCrewCompanion,
            TargetKeyword::kCrewGeneric, TargetKeyword::kCrewGenericNoFlavorDialogue };
        if (std::none_of(std::begin(crew), std::end(crew),
                [&](TargetKeyword a_keyword) { return a_actor.HasKeyword(a_keyword); })) {
            return kNoCrewKeyword;
        }
    }
    if (a_rules.mustBePlayerTeammate && !a_actor.IsPlayerTeammate()) {
        return kNotPlayerTeammate;
    }
    return kNone;
}

// Count() is read before every step; Lookup(handle) answers the reference with its holder already released, or null.
// Ref is a pointer.
template <class R>
concept HighActorRegistry = std::is_pointer_v<typename R::Ref> &&
    requires(const R& a_registry, std::uint32_t a_number, typename R::Ref a_ref)
{
    {
        a_registry.Count()
        } -> std::convertible_to<std::uint32_t>;
    {
        a_registry.HandleAt(a_number)
        } -> std::convertible_to<std::uint32_t>;
    {
        a_registry.Lookup(a_number)
        } -> std::convertible_to<typename R::Ref>;
    {
        a_registry.FormID(a_ref)
        } -> std::convertible_to<std::uint32_t>;
    {
        a_registry.FormType(a_ref)
        } -> std::convertible_to<std::uint8_t>;
};

// In registry order: handles above 1 looked up, and a found reference kept unless it is the player's own or no actor
// reference.
template <HighActorRegistry RegistryView, class Keep>
void CollectHighActors(const RegistryView& a_registry, Keep&& a_keep)
{
    using Ref = typename RegistryView::Ref;
    for (std::uint32_t i = 0; i < a_registry.Count(); ++i) {
        const std::uint32_t handle = a_registry.HandleAt(i);
        if (handle <= 1) {
            continue;
        }
        const Ref ref = a_registry.Lookup(handle);
        if (ref != nullptr && a_registry.FormID(ref) != RE::kPlayerRefFormID &&
            a_registry.FormType(ref) == RE::TESForm::kActorFormType) {
            a_keep(ref);
        }
    }
}

[[nodiscard]] inline float Distance(const RE::Position3& a_from, const RE::Position3& a_to) noexcept
{
    const float dx = a_from.x - a_to.x;
    const float dy = a_from.y - a_to.y;
    const float dz = a_from.z - a_to.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A distance that is not finite sorts as +infinity, so "<" over the keys is a strict weak order even with NaN.
[[nodiscard]] inline float OrderKey(float a_distance) noexcept
{
    return std::isfinite(a_distance) ? a_distance : std::numeric_limits<float>::infinity();
}

[[nodiscard]] inline bool NearerThan(float a_left, float a_right) noexcept
{
    return OrderKey(a_left) < OrderKey(a_right);
}

template <class Ref>
using KeyedCandidate = std::pair<float, Ref>;

template <class Ref>
[[nodiscard]] KeyedCandidate<Ref> Keyed(
    Ref a_ref, const RE::Position3& a_position, const RE::Position3& a_player) noexcept
{
    return { OrderKey(Distance(a_position, a_player)), a_ref };
}

// Nearest first; ties in either order; non-finite distances last.
template <class Ref>
void OrderByDistance(std::vector<KeyedCandidate<Ref>>& a_candidates)
{
    std::sort(a_candidates.begin(), a_candidates.end(),
        [](const auto& a_left, const auto& a_right) { return a_left.first < a_right.first; });
}
