#pragma once
// The search for a trampoline block near an anchor address, over an abstract view of the
// process's address space so the walk can be followed without a real one.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace SFSE::detail
{
    struct MemoryRegion
    {
        std::uintptr_t base;
        std::size_t size;
        bool free;
    };

    class AddressSpace
    {
    public:
        // The region that holds a_address; nothing when the query fails.
        [[nodiscard]] virtual std::optional<MemoryRegion> query(std::uintptr_t a_address) = 0;
        // Reserves and commits a_size executable bytes at a_address; null when that fails.
        [[nodiscard]] virtual void* reserve(std::uintptr_t a_address, std::size_t a_size) = 0;

    protected:
        ~AddressSpace() = default;
    };

    // Walks the regions from the lower search bound of a_anchor towards its upper bound and
    // reserves a_size bytes at the first granularity-aligned start in a free region that holds
    // them. Null when a query fails or the upper bound is reached.
    [[nodiscard]] void* find_block(
        AddressSpace& a_space, std::size_t a_size, std::uintptr_t a_anchor, std::uintptr_t a_granularity);
}
