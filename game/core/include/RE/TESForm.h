#pragma once
// Forms: the game's records (keywords, races, NPC bases, references...). Opaque: only the fields
// and virtual slots the plugin relies on are reachable.

#include "RE/Memory.h"
#include "RE/Slots.h"

#include <cstdint>

namespace RE
{
    struct TESForm
    {
        TESForm() = delete;
        TESForm(const TESForm&) = delete;

        enum : std::uint8_t
        {
            kActorFormType = 0x4B,  // an actor reference
        };

        static constexpr std::size_t kFormIDOffset = 0x28;

        [[nodiscard]] std::uint32_t GetFormID() const noexcept
        {
            return detail::ReadAt<std::uint32_t>(this, kFormIDOffset);
        }
        [[nodiscard]] std::uint8_t GetFormType() const
        {
            return detail::CallVirtual<std::uint8_t>(this, Slots::kFormType);
        }
        // NUL-terminated; empty when the form has none.
        [[nodiscard]] const char* GetFormEditorID() const
        {
            return detail::CallVirtual<const char*>(this, Slots::kEditorID);
        }
    };

    struct BGSKeyword : TESForm
    {};

    struct TESRace : TESForm
    {};

    struct TESNPC : TESForm
    {};

    // The part of a form's class that carries its display name (reached by the run-time cast).
    struct FullNameComponent
    {
        FullNameComponent() = delete;
        FullNameComponent(const FullNameComponent&) = delete;

        [[nodiscard]] const char* GetFullName() const
        {
            return detail::CallVirtual<const char*>(this, Slots::kFullName);
        }
    };

    inline constexpr std::uint32_t kPlayerRefFormID = 0x14;  // the player character's own reference
}
