/*
 * Checks the arithmetic and the byte layouts behind redirecting a call in 64-bit code. A five-byte
 * relative branch at the site reaches a nearby stub, and the stub jumps on to a full 64-bit
 * target. As the branch holds a signed 32-bit distance, the tests cover its limits, the range
 * round an anchor in which a stub may be looked for, and the rounding to multiples. Most tests run
 * over tables of named cases that stand next to them, with the edges given as exact numbers. The
 * line that reports how full the stub memory is gets checked as text.
 */
#include "SFSE/BranchMath.h"
#include "SFSE/Instructions.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    using namespace SFSE::detail;

    // The bytes an instruction is stored as.
    template <class Instruction>
    std::vector<int> ints(const Instruction& a_instruction)
    {
        // The size is that of the whole structure, so padding between or after its members would
        // show up as extra bytes and fail the comparison.
        std::uint8_t bytes[sizeof(Instruction)];
        std::memcpy(bytes, &a_instruction, sizeof(bytes));
        return { std::begin(bytes), std::end(bytes) };
    }

    TEST(StubBytes, IndirectJumpOverTheTargetLittleEndian)
    {
        // FF 25 with a distance of 0 jumps through the address stored right behind the six
        // instruction bytes. The target must therefore follow without a gap, 14 bytes in all.
        EXPECT_EQ(ints(JumpStub{ .target = 0x0123456789ABCDEF }),
            (std::vector<int>{ 0xFF, 0x25, 0, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01 }));
        EXPECT_EQ(ints(JumpStub{ .target = 0xFFFFFFFFFFFFFFFF }),
            (std::vector<int>{ 0xFF, 0x25, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
    }

    TEST(BranchBytes, OpcodeThenDisplacementLittleEndian)
    {
        EXPECT_EQ(ints(RelativeBranch{ 0xE8, 0x12345678 }), (std::vector<int>{ 0xE8, 0x78, 0x56, 0x34, 0x12 }));
        // E8 is a call and E9 a jump. The distance is in two's complement: -5 is 0xFFFFFFFB,
        // stored with FB first.
        EXPECT_EQ(ints(RelativeBranch{ 0xE9, -5 }), (std::vector<int>{ 0xE9, 0xFB, 0xFF, 0xFF, 0xFF }));
        EXPECT_EQ(ints(RelativeBranch{ 0xE8, INT32_MIN }), (std::vector<int>{ 0xE8, 0, 0, 0, 0x80 }));
    }

    struct DisplacementCase : table_cases::Case
    {
        std::uintptr_t site;
        std::uintptr_t stub;
        // Empty when the stub is out of reach for a signed 32-bit distance.
        std::optional<std::int32_t> displacement;
    };

    using Displacement = testing::TestWithParam<DisplacementCase>;

    TEST_P(Displacement, FitsSigned32BitsOrIsRefused)
    {
        const auto& c = GetParam();
        EXPECT_EQ(branch_displacement(c.site, c.stub), c.displacement);
    }

    constexpr std::uintptr_t kSite = 0x140001000;
    // The processor counts the distance from the end of the five-byte branch, not from its start.
    constexpr std::uintptr_t kAfter = kSite + 5;

    // The last two cases wrap round the address space. From 0x10 the branch ends at 0x15, which is
    // 21, and 0xFFFFFFFFFFFFFFF0 stands for -16, so the distance is -16 - 21 = -37. The other way
    // it is 16 - (-16 + 5) = 27.
    INSTANTIATE_TEST_SUITE_P(Table, Displacement,
        ::testing::Values(DisplacementCase{ "right after the call", kSite, kAfter, 0 },
            DisplacementCase{ "the call itself", kSite, kSite, -5 },
            DisplacementCase{ "farthest forward", kSite, kAfter + 0x7FFFFFFF, INT32_MAX },
            DisplacementCase{ "one past forward", kSite, kAfter + 0x80000000, std::nullopt },
            DisplacementCase{ "farthest back", kSite, kAfter - 0x80000000, INT32_MIN },
            DisplacementCase{ "one past back", kSite, kAfter - 0x80000001, std::nullopt },
            DisplacementCase{
                "a stub far above", kSite, 0x7FF000000000, std::nullopt },  // a stub far above, as a DLL's code
            DisplacementCase{
                "wrapping below zero", 0x10, 0xFFFFFFFFFFFFFFF0, -37 },  // wraps below zero: close after all
            DisplacementCase{ "wrapping past the top", 0xFFFFFFFFFFFFFFF0, 0x10, 27 }),
        table_cases::Named());

    struct BoundsCase : table_cases::Case
    {
        std::uintptr_t anchor;
        std::uintptr_t lower;
        std::uintptr_t upper;
    };

    using SearchRange = testing::TestWithParam<BoundsCase>;

    TEST_P(SearchRange, TwoGibEitherSideRoundedInwards)
    {
        const auto& c = GetParam();
        // The second argument is the step that both bounds are rounded to.
        const auto bounds = search_bounds(c.anchor, 0x10000);
        EXPECT_EQ(bounds.lower, c.lower);
        EXPECT_EQ(bounds.upper, c.upper);
    }

    constexpr std::uintptr_t kTop = ~std::uintptr_t{ 0 };

    // The lower bound is rounded up and the upper one down, so both stay within reach. For
    // 0x1452A3F00, 2 GiB less is 0xC52A3F00, which becomes 0xC52B0000, and 2 GiB more is
    // 0x1C52A3F00, which becomes 0x1C52A0000. Below 2 GiB the lower bound stops at 0. From kTop -
    // 0x80000000 up, the upper bound is kTop itself, unrounded.
    INSTANTIATE_TEST_SUITE_P(Table, SearchRange,
        ::testing::Values(BoundsCase{ "end of a game's code", 0x1452A3F00, 0xC52B0000, 0x1C52A0000 },
            BoundsCase{ "aligned anchor", 0x180000000, 0x100000000, 0x200000000 },
            BoundsCase{ "anchor below 2 GiB searches from 0", 0x7FFFFFFF, 0, 0xFFFF0000 },
            BoundsCase{ "anchor at 2 GiB", 0x80000000, 0, 0x100000000 }, BoundsCase{ "anchor 0", 0, 0, 0x80000000 },
            BoundsCase{ "last anchor with an upper bound", kTop - 0x80000001, kTop - 0xFFFFFFFF, kTop - 0xFFFF },
            BoundsCase{ "anchor near the top searches to the end", kTop - 0x80000000, kTop - 0xFFFFFFFF, kTop },
            BoundsCase{ "top anchor", kTop, kTop - 0x7FFFFFFF, kTop }),
        table_cases::Named());

    struct UsageCase
    {
        std::size_t used;
        std::size_t capacity;
        const char* line;
    };

    // GoogleTest finds this by its argument's type, so it must stay in the same namespace as
    // UsageCase. Without it a failing case would be shown as raw bytes.
    void PrintTo(const UsageCase& a_case, std::ostream* a_os) { *a_os << a_case.used << " of " << a_case.capacity; }

    class UsageLine : public ::testing::TestWithParam<UsageCase>
    {};

    TEST_P(UsageLine, NameUsedCapacityAndZeroPaddedPercentage)
    {
        const auto& c = GetParam();
        EXPECT_EQ(usage_line("Default Trampoline", c.used, c.capacity), c.line);
    }

    // The percentage has two decimals and is filled with zeros to five characters: 14 / 256 is
    // 5.46875 percent and gives 05.47. A full 100.00 is simply one character longer.
    INSTANTIATE_TEST_SUITE_P(Table, UsageLine,
        ::testing::Values(UsageCase{ 0, 256, "Default Trampoline => 0B / 256B (00.00%)" },
            UsageCase{ 14, 256, "Default Trampoline => 14B / 256B (05.47%)" },
            UsageCase{ 42, 256, "Default Trampoline => 42B / 256B (16.41%)" },
            UsageCase{ 252, 256, "Default Trampoline => 252B / 256B (98.44%)" },
            UsageCase{ 256, 256, "Default Trampoline => 256B / 256B (100.00%)" }),
        table_cases::Named());

    TEST(RoundUp, ToTheNextMultiple)
    {
        // A value that is a multiple already, 0 among them, stays as it is.
        EXPECT_EQ(round_up(0, 0x10000), 0u);
        EXPECT_EQ(round_up(1, 0x10000), 0x10000u);
        EXPECT_EQ(round_up(0x10000, 0x10000), 0x10000u);
        EXPECT_EQ(round_up(0x10001, 0x1000), 0x11000u);
    }
}
