/*
 * Does the arithmetic for placing stubs within a signed 32-bit branch: the range to search around
 * an anchor, then the final displacement, plus a usage line for logs.
 */
#include "SFSE/BranchMath.h"

#include "SFSE/Instructions.h"

#include <fmt/format.h>

namespace SFSE::detail
{
    namespace
    {
        constexpr std::uintptr_t kReach = 0x80000000;  // 2 GiB

        constexpr std::uintptr_t round_down(std::uintptr_t a_value, std::uintptr_t a_granularity) noexcept
        {
            return a_value - a_value % a_granularity;
        }
    }

    std::optional<std::int32_t> branch_displacement(std::uintptr_t a_site, std::uintptr_t a_stub) noexcept
    {
        // Counted from the end of the branch; a stub below the site wraps, and the cast turns that
        // negative.
        const auto displacement = static_cast<std::int64_t>(a_stub - a_site - sizeof(RelativeBranch));
        if (displacement < INT32_MIN || displacement > INT32_MAX) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(displacement);
    }

    SearchBounds search_bounds(std::uintptr_t a_anchor, std::uintptr_t a_granularity) noexcept
    {
        constexpr auto top = ~std::uintptr_t{ 0 };
        // Rounded inward and clamped, so neither end wraps: anchor 0x140000000 with granularity
        // 0x10000 gives 0xC0000000 to 0x1C0000000.
        const std::uintptr_t lower = a_anchor >= kReach ? round_up(a_anchor - kReach, a_granularity) : 0;
        const std::uintptr_t upper = a_anchor < top - kReach ? round_down(a_anchor + kReach, a_granularity) : top;
        return { lower, upper };
    }

    std::string usage_line(std::string_view a_name, std::size_t a_used, std::size_t a_capacity)
    {
        const double percent = static_cast<double>(a_used) / static_cast<double>(a_capacity) * 100.0;
        // Zero-padded to five characters: 64 of 1024 prints 06.25%.
        return fmt::format("{} => {}B / {}B ({:05.2f}%)", a_name, a_used, a_capacity, percent);
    }
}
