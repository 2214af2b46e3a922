#pragma once
// Placed references, actors, their extra data and the reference holder.

#include "RE/Memory.h"
#include "RE/TESForm.h"

#include <cstdint>
#include <string_view>

namespace RE
{
    // An entry of the game's string pool. A forwarding entry points to the entry that holds the text.
    struct PooledStringEntry
    {
        PooledStringEntry() = delete;

        static constexpr std::size_t kForwardOffset = 0x08;  // forwarding entry: the next entry
        static constexpr std::size_t kLengthOffset = 0x08;   // text entry: u32 length
        static constexpr std::size_t kFlagsOffset = 0x14;
        static constexpr std::size_t kTextOffset = 0x18;
        static constexpr std::uint8_t kForwardFlag = 0x02;

        // The text at the end of the forwarding chain; empty for a null chain or a zero length.
        [[nodiscard]] static std::string_view Text(const PooledStringEntry* a_entry) noexcept
        {
            while (a_entry != nullptr && (detail::ReadAt<std::uint8_t>(a_entry, kFlagsOffset) & kForwardFlag) != 0) {
                a_entry = detail::ReadAt<const PooledStringEntry*>(a_entry, kForwardOffset);
            }
            if (a_entry == nullptr || detail::ReadAt<std::uint32_t>(a_entry, kLengthOffset) == 0) {
                return {};
            }
            return static_cast<const char*>(detail::AddressAt(a_entry, kTextOffset));
        }
    };

    // The extra-data entry of kind 150: a name of the reference's own.
    struct ExtraNameEntry
    {
        ExtraNameEntry() = delete;

        static constexpr std::uint32_t kKind = 150;
        static constexpr std::size_t kNameOffset = 0x18;

        [[nodiscard]] std::string_view GetName() const noexcept
        {
            return PooledStringEntry::Text(detail::ReadAt<const PooledStringEntry*>(this, kNameOffset));
        }
    };

    struct ExtraDataList
    {
        ExtraDataList() = delete;

        static constexpr std::size_t kLockOffset = 0x20;

        // The list's lock, handed to the game's lock and unlock operations.
        [[nodiscard]] void* GetLock() const noexcept { return detail::AddressAt(this, kLockOffset); }
    };

    struct Position3
    {
        float x;
        float y;
        float z;
    };

    struct TESObjectREFR : TESForm
    {
        static constexpr std::size_t kPositionOffset = 0x8C;
        static constexpr std::size_t kBaseObjectOffset = 0x98;
        static constexpr std::size_t kExtraListOffset = 0xC8;

        [[nodiscard]] Position3 GetPosition() const noexcept
        {
            return { detail::ReadAt<float>(this, kPositionOffset), detail::ReadAt<float>(this, kPositionOffset + 4),
                detail::ReadAt<float>(this, kPositionOffset + 8) };
        }
        [[nodiscard]] TESForm* GetBaseObject() const noexcept
        {
            return detail::ReadAt<TESForm*>(this, kBaseObjectOffset);
        }
        [[nodiscard]] ExtraDataList* GetExtraList() const noexcept
        {
            return detail::ReadAt<ExtraDataList*>(this, kExtraListOffset);
        }
    };

    struct Actor : TESObjectREFR
    {};

    // One pointer that, when set, holds one count on the object: filled by the game's handle look-up, emptied through
    // its release (HeldREFR.h).
    template <class T>
    struct NiPointer
    {
        T* ptr{ nullptr };

        [[nodiscard]] T* get() const noexcept { return ptr; }
        [[nodiscard]] explicit operator bool() const noexcept { return ptr != nullptr; }
    };
    static_assert(sizeof(NiPointer<TESObjectREFR>) == 8);
}
