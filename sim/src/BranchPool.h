#pragma once
// The script extender's branch pool: executable memory reserved within reach of 5-byte relative
// calls from the host's own code, handed out front to back.

#include <cstddef>
#include <cstdint>

namespace sim
{
    class BranchPool
    {
    public:
        explicit BranchPool(std::size_t a_size);
        BranchPool(const BranchPool&) = delete;
        BranchPool& operator=(const BranchPool&) = delete;
        ~BranchPool();

        // a_size bytes (16-byte aligned), or null when the pool is used up.
        [[nodiscard]] void* Allocate(std::size_t a_size);
        [[nodiscard]] bool Contains(const void* a_address) const;
        [[nodiscard]] const void* Base() const { return _base; }

    private:
        std::byte* _base{ nullptr };
        std::size_t _size{ 0 };
        std::size_t _used{ 0 };
    };

    // The host's image: base address and size.
    [[nodiscard]] std::uintptr_t ImageBase();
    [[nodiscard]] std::size_t ImageSize();
}
