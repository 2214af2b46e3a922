#pragma once
// The two game registries the plugin walks: the actors in high process and the loaded forms.

#include "RE/Memory.h"
#include "RE/TESForm.h"

#include <cstdint>

namespace RE
{
    // Lists the actors in high process by their reference handles.
    struct ProcessRegistry
    {
        ProcessRegistry() = delete;

        static constexpr std::size_t kHighActorCountOffset = 0x58;
        static constexpr std::size_t kHighActorHandlesOffset = 0x60;

        [[nodiscard]] std::uint32_t GetHighActorCount() const noexcept
        {
            return detail::ReadAt<std::uint32_t>(this, kHighActorCountOffset);
        }
        // a_index must be below the count.
        [[nodiscard]] std::uint32_t GetHighActorHandle(std::uint32_t a_index) const noexcept
        {
            return detail::ReadAt<const std::uint32_t*>(this, kHighActorHandlesOffset)[a_index];
        }
    };

    // Holds the arrays of loaded forms; the plugin reads the keyword array only.
    struct LoadedDataRegistry
    {
        LoadedDataRegistry() = delete;

        static constexpr std::size_t kKeywordCountOffset = 0xD8;
        static constexpr std::size_t kKeywordsOffset = 0xE0;

        [[nodiscard]] std::uint32_t GetKeywordCount() const noexcept
        {
            return detail::ReadAt<std::uint32_t>(this, kKeywordCountOffset);
        }
        // a_index must be below the count; entries may be null.
        [[nodiscard]] BGSKeyword* GetKeywordAt(std::uint32_t a_index) const noexcept
        {
            return detail::ReadAt<BGSKeyword* const*>(this, kKeywordsOffset)[a_index];
        }
    };
}
