#pragma once
// A trampoline's bookkeeping: its block, handed out front to back, and one jump stub per distinct target. The caller
// writes bytes and changes protection.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace SFSE::detail
{
    class StubPool
    {
    public:
        using deleter_type = std::function<void(void* a_mem, std::size_t a_size)>;

        struct Stub
        {
            std::byte* address;  // null when the block has no room for a new stub
            bool fresh;          // handed out by this call rather than reused
        };

        StubPool() = default;
        StubPool(const StubPool&) = delete;
        StubPool& operator=(const StubPool&) = delete;
        ~StubPool() { release(); }

        // Fills a_size bytes at a_mem (when not null) with CC, releases the current block and
        // takes a_mem over, with a_deleter to free it later (empty: the block is someone else's).
        void attach(void* a_mem, std::size_t a_size, deleter_type a_deleter);

        // Gives the block to its deleter, if it has one, and forgets it and every stub.
        void release();

        // The stub for a_target: the one already made for it, or the next 14 bytes of the block.
        [[nodiscard]] Stub stub_for(std::uintptr_t a_target);

        [[nodiscard]] std::byte* block() const noexcept { return _data; }
        [[nodiscard]] std::size_t capacity() const noexcept { return _capacity; }
        [[nodiscard]] std::size_t used() const noexcept { return _size; }

    private:
        std::map<std::uintptr_t, std::byte*> _stubs;
        deleter_type _deleter;
        std::byte* _data{ nullptr };
        std::size_t _capacity{ 0 };
        std::size_t _size{ 0 };
    };
}
