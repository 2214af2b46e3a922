/*
 * Walks regions upward from the anchor's lower bound and reserves the first free, aligned stretch
 * that fits; a refused reservation moves on to the next region.
 */
#include "SFSE/BlockSearch.h"

#include "SFSE/BranchMath.h"

namespace SFSE::detail
{
    void* find_block(AddressSpace& a_space, std::size_t a_size, std::uintptr_t a_anchor, std::uintptr_t a_granularity)
    {
        const auto bounds = search_bounds(a_anchor, a_granularity);
        std::uintptr_t current = bounds.lower;
        do {
            const auto region = a_space.query(current);
            if (!region) {
                return nullptr;
            }
            const std::uintptr_t end = region->base + region->size;
            // Set before the continue, or a used region would be queried forever.
            current = end;
            if (!region->free) {
                continue;
            }
            const std::uintptr_t start = round_up(region->base, a_granularity);
            // Rounding up can pass the end, where the unsigned subtraction would wrap.
            if (start < end && end - start >= a_size) {
                if (auto* block = a_space.reserve(start, a_size)) {
                    return block;
                }
            }
        } while (current < bounds.upper);
        return nullptr;
    }
}
