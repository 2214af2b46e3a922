/*
 * Checks how a pool divides a given block of memory into 14-byte stubs, hands them out once per
 * target address and gives the block back. The fixture lends each test a 256-byte block and a
 * recorder that notes what is released, so the pool's effects show in plain memory and in a list.
 * A pool gives stubs only after a block is attached; attaching again or destroying the pool ends
 * its use of the old block. Whether that block is then released depends on the deleter: an empty
 * one marks it as borrowed.
 */
#include "SFSE/StubPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
    using SFSE::detail::StubPool;

    struct Released
    {
        void* mem;
        std::size_t size;
        // The defaulted comparison lets a test compare the whole list at once: the number of
        // releases, their addresses and their sizes.
        friend bool operator==(const Released&, const Released&) = default;
    };

    // A 256-byte block between guard bytes, and a record of what the pool gives back.
    class Pool : public ::testing::Test
    {
    protected:
        // Skips the 16 guard bytes in front; 16 + 256 + 16 gives the 288 bytes of memory.
        std::byte* block() { return memory.data() + 16; }
        // The deleter frees nothing, as the block belongs to the fixture. It captures this, so a
        // pool that holds it must be destroyed before the fixture, as a local of the test body is.
        StubPool::deleter_type recorder()
        {
            return [this](void* a_mem, std::size_t a_size) { released.push_back({ a_mem, a_size }); };
        }

        // Zeroed, so a write outside the block shows up as a guard byte that is no longer 0.
        std::array<std::byte, 256 + 32> memory{};
        std::vector<Released> released;
    };

    TEST_F(Pool, AttachFillsExactlyTheBlockWithBreakpoints)
    {
        StubPool pool;
        pool.attach(block(), 256, {});
        // 0xCC is the one-byte breakpoint instruction of x86, so running into an unused part of
        // the block stops at once.
        EXPECT_TRUE(std::all_of(block(), block() + 256, [](std::byte b) { return b == std::byte{ 0xCC }; }));
        EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 16, [](std::byte b) { return b == std::byte{ 0 }; }));
        EXPECT_TRUE(std::all_of(memory.end() - 16, memory.end(), [](std::byte b) { return b == std::byte{ 0 }; }));
        EXPECT_EQ(pool.block(), block());
        EXPECT_EQ(pool.capacity(), 256u);
        EXPECT_EQ(pool.used(), 0u);
    }

    TEST_F(Pool, StubsAreHandedOutFrontToBackOncePerTarget)
    {
        StubPool pool;
        pool.attach(block(), 256, {});
        const auto first = pool.stub_for(0x7FF000001000);
        const auto second = pool.stub_for(0x7FF000002000);
        const auto again = pool.stub_for(0x7FF000001000);

        EXPECT_EQ(first.address, block());
        EXPECT_TRUE(first.fresh);
        EXPECT_EQ(second.address, block() + 14);
        EXPECT_TRUE(second.fresh);
        EXPECT_EQ(again.address, first.address);
        EXPECT_FALSE(again.fresh);
        EXPECT_EQ(pool.used(), 28u);
    }

    TEST_F(Pool, NineteenthDistinctTargetFindsNoRoom)
    {
        StubPool pool;
        pool.attach(block(), 256, {});
        // 18 stubs of 14 bytes take 252 of the 256 bytes. The 4 left are too few for another, and
        // the refused request must not change used().
        for (std::uintptr_t i = 0; i < 18; ++i) {
            const auto stub = pool.stub_for(0x1000 + i);
            ASSERT_EQ(stub.address, block() + 14 * i);
        }
        EXPECT_EQ(pool.used(), 252u);

        const auto nineteenth = pool.stub_for(0x2000);
        EXPECT_EQ(nineteenth.address, nullptr);
        EXPECT_EQ(pool.used(), 252u);
        // Known targets still get their stubs.
        EXPECT_EQ(pool.stub_for(0x1000 + 17).address, block() + 14 * 17);
    }

    TEST_F(Pool, BlockWithoutRoomForOneStub)
    {
        StubPool empty;
        EXPECT_EQ(empty.stub_for(0x1000).address, nullptr);
        StubPool small;
        // One byte short of a stub.
        small.attach(block(), 13, {});
        EXPECT_EQ(small.stub_for(0x1000).address, nullptr);
        EXPECT_EQ(small.used(), 0u);
    }

    // Room for exactly one stub gives it, then nothing more: 14, 28 and 252 bytes end flush with a
    // stub, 15 and 29 leave a byte over.
    TEST_F(Pool, RoomOfExactlyOneStubStillGivesIt)
    {
        for (const std::size_t size :
            { std::size_t{ 14 }, std::size_t{ 15 }, std::size_t{ 28 }, std::size_t{ 29 }, std::size_t{ 252 } }) {
            StubPool pool;
            pool.attach(block(), size, {});
            // The division rounds down: 29 / 14 is 2, so 28 bytes are used and one stays over.
            const std::size_t fits = size / 14;
            for (std::size_t i = 0; i < fits; ++i) {
                const auto stub = pool.stub_for(0x1000 + i);
                ASSERT_EQ(stub.address, block() + 14 * i) << size << " bytes, stub " << i;
                EXPECT_TRUE(stub.fresh);
            }
            EXPECT_EQ(pool.used(), 14 * fits) << size;
            EXPECT_EQ(pool.stub_for(0x2000).address, nullptr) << size;
            EXPECT_EQ(pool.used(), 14 * fits) << size;
        }
    }

    TEST_F(Pool, AttachingAgainReleasesTheOwnBlockAndForgetsItsStubs)
    {
        // Declared before the pool, so it is destroyed after it.
        std::array<std::byte, 64> other{};
        StubPool pool;
        pool.attach(block(), 256, recorder());
        (void)pool.stub_for(0x1000);
        pool.attach(other.data(), 64, {});

        EXPECT_EQ(released, (std::vector<Released>{ { block(), 256 } }));
        EXPECT_EQ(pool.used(), 0u);
        const auto stub = pool.stub_for(0x1000);
        EXPECT_EQ(stub.address, other.data());
        EXPECT_TRUE(stub.fresh);
    }

    TEST_F(Pool, DestructionFreesAnOwnBlockAndLeavesABorrowedOneAlone)
    {
        {
            StubPool own;
            own.attach(block(), 256, recorder());
            (void)own.stub_for(0x1000);
        }
        EXPECT_EQ(released, (std::vector<Released>{ { block(), 256 } }));

        released.clear();
        {
            StubPool borrowed;
            borrowed.attach(block(), 256, {});
        }
        {
            StubPool nothing_attached;
        }
        EXPECT_TRUE(released.empty());
    }

    TEST_F(Pool, AttachingNullReleasesWithoutWriting)
    {
        StubPool pool;
        pool.attach(block(), 256, recorder());
        // The recorder of the first attach runs here, with the size remembered from then.
        pool.attach(nullptr, 0, recorder());
        EXPECT_EQ(released, (std::vector<Released>{ { block(), 256 } }));
        EXPECT_EQ(pool.block(), nullptr);
        EXPECT_EQ(pool.stub_for(0x1000).address, nullptr);
        // With no block there is nothing to give back at the end.
    }
}
