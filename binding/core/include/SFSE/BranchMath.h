#pragma once
// The arithmetic of 5-byte branches through 14-byte jump stubs, the address range a trampoline
// block is searched in, and the trampoline's usage line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace SFSE::detail
{
    // a_stub - (a_site + 5); nothing when that lies outside [-2^31, 2^31 - 1].
    [[nodiscard]] std::optional<std::int32_t> branch_displacement(
        std::uintptr_t a_site, std::uintptr_t a_stub) noexcept;

    [[nodiscard]] constexpr std::uintptr_t round_up(std::uintptr_t a_value, std::uintptr_t a_granularity) noexcept
    {
        const auto rest = a_value % a_granularity;
        return rest == 0 ? a_value : a_value + (a_granularity - rest);
    }

    struct SearchBounds
    {
        std::uintptr_t lower;
        std::uintptr_t upper;
    };

    // The addresses a block for a_anchor may start in: 2 GiB either side, the lower end rounded up
    // and the upper end rounded down to the allocation granularity, clamped to the address space.
    [[nodiscard]] SearchBounds search_bounds(std::uintptr_t a_anchor, std::uintptr_t a_granularity) noexcept;

    // "<name> => <used>B / <capacity>B (<used / capacity * 100, as 00.00>%)".
    [[nodiscard]] std::string usage_line(std::string_view a_name, std::size_t a_used, std::size_t a_capacity);
}
