#pragma once
// The menu model validity code: whether the kept selection can dress and animate the menu model.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <cstdint>

// Whether the kept selection is usable (kUsable), else the first check it failed. The log prints
// the number.
enum class MenuModelValidity : std::uint32_t
{
    kUsable = 0,
    kNoStoredBase = 1,
    kNoTarget = 2,
    kTargetIsPlayer = 3,   // the target is the player's own reference
    kTargetHasNoBase = 4,  // the target has no base object
    kOtherBase = 5,        // the target's base has another form ID than the stored base
};

[[nodiscard]] inline MenuModelValidity MenuModelValidityCode(
    const RE::Actor* a_target, const RE::TESNPC* a_targetBase) noexcept
{
    using enum MenuModelValidity;
    if (a_targetBase == nullptr) {
        return kNoStoredBase;
    }
    if (a_target == nullptr) {
        return kNoTarget;
    }
    if (a_target->GetFormID() == RE::kPlayerRefFormID) {
        return kTargetIsPlayer;
    }
    const RE::TESForm* base = a_target->GetBaseObject();
    if (base == nullptr) {
        return kTargetHasNoBase;
    }
    if (base->GetFormID() != a_targetBase->GetFormID()) {
        return kOtherBase;
    }
    return kUsable;
}
