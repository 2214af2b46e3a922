#pragma once
// What resolving one address-library identifier found: the address, or what is wrong with its
// entry. The caller decides what a fault means (the start-up stops the game); the judgement itself
// is portable.

#include "REL/AddressCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace REL
{
    enum class EntryFault : std::uint8_t
    {
        none,
        missing,    // the table holds no row for the identifier
        misplaced,  // its offset lies outside where its kind of address belongs (address_fits)
    };

    struct Resolution
    {
        std::uint64_t id{ 0 };
        AddressKind kind{ AddressKind::function };
        EntryFault fault{ EntryFault::none };
        std::uint64_t offset{ 0 };    // from the module base; 0 for a missing row
        std::uintptr_t address{ 0 };  // the module base + offset; 0 unless there is no fault

        [[nodiscard]] explicit operator bool() const noexcept { return fault == EntryFault::none; }
    };

    // a_offset is the table's row for a_id (nullopt: none), judged against the image at a_base.
    [[nodiscard]] Resolution judge_entry(std::uint64_t a_id, AddressKind a_kind, std::optional<std::uint64_t> a_offset,
        const ImageLayout& a_layout, std::uintptr_t a_base) noexcept;

    // The text of the box for a resolution with a fault, naming the library file a_path for a
    // misplaced offset.
    [[nodiscard]] std::string fault_text(const Resolution& a_resolution, std::string_view a_path);
}
