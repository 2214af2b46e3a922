#pragma once
// The script extender's branch pool: executable memory directly below the host's image, within reach of 5-byte calls,
// handed out front to back with no alignment as the extender does. The extender's own hooks take the first block.

#include "HostImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim
{
    class BranchPool
    {
    public:
        // 64 KiB, as the extender reserves it.
        static constexpr std::size_t kDefaultSize = 64 * 1024;

        // a_size usable bytes ending at the image base (just short of it when a_size is no multiple of the allocation
        // granularity).
        explicit BranchPool(std::size_t a_size);
        BranchPool(const BranchPool&) = delete;
        BranchPool& operator=(const BranchPool&) = delete;
        ~BranchPool();

        [[nodiscard]] void* Allocate(std::size_t a_size);
        [[nodiscard]] bool Contains(const void* a_address) const;
        [[nodiscard]] const void* Base() const { return _base; }
        // The a_index-th block handed out (0: the first), or null.
        [[nodiscard]] const void* Block(std::size_t a_index) const
        {
            return a_index < _blocks.size() ? _blocks[a_index] : nullptr;
        }

    private:
        std::byte* _base{ nullptr };
        std::size_t _size{ 0 };
        std::size_t _used{ 0 };
        std::vector<const void*> _blocks;
    };
}
