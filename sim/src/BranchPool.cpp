/*
 * Reserves one executable block that ends at or just below the image base and hands it out by
 * advancing an offset. Single blocks are never given back; the destructor releases the whole
 * range.
 */
#include "BranchPool.h"

#include "Json.h"

#include <windows.h>

#include <fmt/format.h>

namespace sim
{
    BranchPool::BranchPool(std::size_t a_size) : _size(a_size)
    {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::size_t granularity = system.dwAllocationGranularity;
        // Rounds up to whole granules: with 65,536-byte granularity, 70,000 bytes reserve 131,072.
        const std::size_t reserved = (a_size + granularity - 1) / granularity * granularity;
        const auto start = ImageBase() - reserved;
        _base = static_cast<std::byte*>(
            ::VirtualAlloc(reinterpret_cast<void*>(start), reserved, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        if (_base == nullptr) {
            throw ScenarioError(
                fmt::format("the branch pool cannot be reserved at 0x{:X}, below the host's image (error {})", start,
                    ::GetLastError()));
        }
    }

    BranchPool::~BranchPool() { ::VirtualFree(_base, 0, MEM_RELEASE); }

    void* BranchPool::Allocate(std::size_t a_size)
    {
        // Subtracting cannot wrap, as _used never exceeds _size; adding a huge a_size to _used
        // could.
        if (_size - _used < a_size) {
            return nullptr;
        }
        void* block = _base + _used;
        _used += a_size;
        _blocks.push_back(block);
        return block;
    }

    bool BranchPool::Contains(const void* a_address) const
    {
        const auto* at = static_cast<const std::byte*>(a_address);
        // Covers the whole usable range, handed out or not; the end is exclusive.
        return at >= _base && at < _base + _size;
    }
}
