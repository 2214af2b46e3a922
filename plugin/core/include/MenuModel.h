#pragma once
// The menu model validity code: whether the kept selection can dress and animate the menu model.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <cstdint>

// 0 when the selection is usable, else the code of the first failed check: 1 no stored base,
// 2 no target, 3 the target is the player's own reference, 4 the target has no base object,
// 5 the target's base has another form ID than the stored base.
[[nodiscard]] inline std::uint32_t MenuModelValidityCode(const RE::Actor* a_target, const RE::TESNPC* a_targetBase) noexcept
{
    if (a_targetBase == nullptr) {
        return 1;
    }
    if (a_target == nullptr) {
        return 2;
    }
    if (a_target->GetFormID() == RE::kPlayerRefFormID) {
        return 3;
    }
    const RE::TESForm* base = a_target->GetBaseObject();
    if (base == nullptr) {
        return 4;
    }
    if (base->GetFormID() != a_targetBase->GetFormID()) {
        return 5;
    }
    return 0;
}
