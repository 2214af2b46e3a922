/*
 * These tests run find_block over an invented address space and check both the address it gives
 * and the queries and reservations it made on the way. The search begins 2 GiB below the anchor,
 * rounded up to the granularity, or at 0 for a low anchor, and steps from region to region until a
 * reservation succeeds, a query fails or the upper bound is reached. FakeSpace answers from a
 * fixed list and logs its calls, so no real memory is reserved and a changed search order shows up
 * as a different log.
 */
#include "SFSE/BlockSearch.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
    using SFSE::detail::MemoryRegion;

    constexpr std::uintptr_t G = 0x10000;

    // An address space laid out as consecutive regions. Like the system's query, a region is
    // reported from the page of the queried address to the region's end.
    class FakeSpace final : public SFSE::detail::AddressSpace
    {
    public:
        explicit FakeSpace(std::vector<MemoryRegion> a_regions) : regions(std::move(a_regions)) {}

        std::optional<MemoryRegion> query(std::uintptr_t a_address) override
        {
            // The call is logged before the lookup, so a query that finds no region appears in the
            // list too.
            queries.push_back(a_address);
            for (const auto& r : regions) {
                // Subtracting the base avoids base + size, which could wrap for a region near the
                // top of the address range.
                if (a_address >= r.base && a_address - r.base < r.size) {
                    const auto page = a_address & ~std::uintptr_t{ 0xFFF };
                    // The size shrinks by the part skipped: address 0x3000 in a region of 0x10000
                    // bytes from 0 gives base 0x3000 and size 0xD000. Region bases must be
                    // page-aligned, or page could fall below r.base and wrap the subtraction.
                    return MemoryRegion{ page, r.size - (page - r.base), r.free };
                }
            }
            return std::nullopt;
        }

        void* reserve(std::uintptr_t a_address, std::size_t a_size) override
        {
            reservations.emplace_back(a_address, a_size);
            // The pointer is only the number of the address, with nothing reserved behind it:
            // compare it, never read through it.
            return refused.contains(a_address) ? nullptr : reinterpret_cast<void*>(a_address);
        }

        std::vector<MemoryRegion> regions;
        std::set<std::uintptr_t> refused;
        std::vector<std::uintptr_t> queries;
        std::vector<std::pair<std::uintptr_t, std::size_t>> reservations;
    };

    using Reservations = std::vector<std::pair<std::uintptr_t, std::size_t>>;

    TEST(BlockSearch, TakesTheFirstAlignedFreeStartThatHoldsTheBlock)
    {
        const std::uintptr_t anchor = 0x1452A3F00;
        // 0x1452A3F00 - 0x80000000 is 0xC52A3F00, and the next multiple of 0x10000 is 0xC52B0000.
        const std::uintptr_t lower = 0xC52B0000;
        FakeSpace space{ {
            { 0, lower + 0x20000, false },       // holds the lower bound: busy
            { lower + 0x20000, 0x1000, true },   // free, aligned, smaller than the block
            { lower + 0x21000, 0x10000, true },  // free, 0x1000 bytes left after its aligned start
            { lower + 0x31000, 0xF000, true },   // free, its aligned start is its end
            { lower + 0x40000, 0x1000, false },
            { lower + 0x41000, 0x30000, true },  // free: the block goes to its aligned start
            { lower + 0x71000, 0x100000000, false },
        } };

        void* block = SFSE::detail::find_block(space, 0x2000, anchor, G);

        EXPECT_EQ(block, reinterpret_cast<void*>(lower + 0x50000));
        EXPECT_EQ(space.queries,
            (std::vector<std::uintptr_t>{
                lower, lower + 0x20000, lower + 0x21000, lower + 0x31000, lower + 0x40000, lower + 0x41000 }));
        EXPECT_EQ(space.reservations, (Reservations{ { lower + 0x50000, 0x2000 } }));
    }

    TEST(BlockSearch, BlockMayEndExactlyAtTheRegionsEnd)
    {
        // The free region runs from 0x1000 to 0x12000, and its first aligned start is 0x10000.
        // That leaves 0x2000 bytes; for one byte more the search must not even try a reservation.
        const std::vector<MemoryRegion> layout{ { 0, 0x1000, false }, { 0x1000, 0x11000, true },
            { 0x12000, 0x100000000, false } };
        FakeSpace fits{ layout };
        EXPECT_EQ(SFSE::detail::find_block(fits, 0x2000, 0x100000, G), reinterpret_cast<void*>(0x10000));
        FakeSpace too_big{ layout };
        EXPECT_EQ(SFSE::detail::find_block(too_big, 0x2001, 0x100000, G), nullptr);
        EXPECT_TRUE(too_big.reservations.empty());
    }

    TEST(BlockSearch, AnchorBelowTwoGibSearchesFromZero)
    {
        FakeSpace space{ { { 0, 0x10000, false }, { 0x10000, 0x30000, true }, { 0x40000, 0x100000000, false } } };
        // 0x7FFFFFFF is one less than 2 GiB, so a plain subtraction would wrap to a huge lower
        // bound.
        EXPECT_EQ(SFSE::detail::find_block(space, 256, 0x7FFFFFFF, G), reinterpret_cast<void*>(0x10000));
        ASSERT_FALSE(space.queries.empty());
        EXPECT_EQ(space.queries.front(), 0u);
    }

    TEST(BlockSearch, RefusedReservationGoesOnToTheNextFreeRegion)
    {
        FakeSpace space{ { { 0x0, 0x20000, true }, { 0x20000, 0x10000, false }, { 0x30000, 0x20000, true },
            { 0x50000, 0x100000000, false } } };
        space.refused = { 0x0 };
        EXPECT_EQ(SFSE::detail::find_block(space, 256, 0x100000, G), reinterpret_cast<void*>(0x30000));
        // The first region also holds an aligned start at 0x10000, but after the refusal at 0 the
        // search leaves that region without trying it.
        EXPECT_EQ(space.reservations, (Reservations{ { 0x0, 256 }, { 0x30000, 256 } }));
    }

    TEST(BlockSearch, FailedQueryEndsTheSearchWithoutABlock)
    {
        // Nothing is known above 0x50000: the second query fails.
        FakeSpace space{ { { 0, 0x50000, false } } };
        EXPECT_EQ(SFSE::detail::find_block(space, 256, 0x1000, G), nullptr);
        EXPECT_EQ(space.queries, (std::vector<std::uintptr_t>{ 0, 0x50000 }));
        EXPECT_TRUE(space.reservations.empty());
    }

    TEST(BlockSearch, StopsAtTheUpperBound)
    {
        const std::uintptr_t anchor = 0x180000000;  // bounds 0x100000000 .. 0x200000000
        FakeSpace space{ {
            { 0x100000000, 0x100000000 - 0x1000, false },
            { 0x200000000 - 0x1000, 0x1000, true },  // free, but no aligned start before its end
            { 0x200000000, 0x100000, true },         // past the upper bound: never looked at
        } };
        EXPECT_EQ(SFSE::detail::find_block(space, 256, anchor, G), nullptr);
        EXPECT_EQ(space.queries, (std::vector<std::uintptr_t>{ 0x100000000, 0x200000000 - 0x1000 }));
        EXPECT_TRUE(space.reservations.empty());
    }

    TEST(BlockSearch, QueriesAtLeastOnceEvenWhenOneRegionSpansTheRange)
    {
        // The region's end lies far past the upper bound 0x1C0000000, so one query at 0x140000000
        // - 0x80000000 = 0xC0000000 covers the range.
        FakeSpace space{ { { 0, ~std::uintptr_t{ 0 }, false } } };
        EXPECT_EQ(SFSE::detail::find_block(space, 256, 0x140000000, G), nullptr);
        EXPECT_EQ(space.queries, (std::vector<std::uintptr_t>{ 0xC0000000 }));
    }
}
