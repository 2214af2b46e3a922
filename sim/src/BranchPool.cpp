#include "BranchPool.h"

#include "Json.h"

#include <windows.h>

namespace sim
{
    std::uintptr_t ImageBase()
    {
        return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
    }

    std::size_t ImageSize()
    {
        const auto base = ImageBase();
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
        return nt->OptionalHeader.SizeOfImage;
    }

    BranchPool::BranchPool(std::size_t a_size) :
        _size(a_size)
    {
        // Every byte of the pool lies within 2 GiB of every byte of the image.
        constexpr std::uintptr_t kReach = 0x7FF00000;
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::uintptr_t granularity = system.dwAllocationGranularity;
        const auto start = ImageBase();
        const auto end = start + ImageSize();
        std::uintptr_t low = end > kReach ? end - kReach : 0;
        low = (low + granularity - 1) / granularity * granularity;
        const std::uintptr_t high = start + kReach - a_size;

        for (auto address = low; address < high;) {
            MEMORY_BASIC_INFORMATION region{};
            if (::VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof(region)) == 0) {
                break;
            }
            const auto regionStart = reinterpret_cast<std::uintptr_t>(region.BaseAddress);
            const auto regionEnd = regionStart + region.RegionSize;
            if (region.State == MEM_FREE) {
                const auto candidate = (std::max(regionStart, address) + granularity - 1) / granularity * granularity;
                if (candidate + a_size <= regionEnd && candidate < high) {
                    _base = static_cast<std::byte*>(::VirtualAlloc(reinterpret_cast<void*>(candidate), a_size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
                    if (_base != nullptr) {
                        return;
                    }
                }
            }
            address = regionEnd;
        }
        throw ScenarioError("the branch pool cannot be reserved near the host's image");
    }

    BranchPool::~BranchPool()
    {
        ::VirtualFree(_base, 0, MEM_RELEASE);
    }

    void* BranchPool::Allocate(std::size_t a_size)
    {
        const auto aligned = (a_size + 15) & ~std::size_t{ 15 };
        if (aligned < a_size || _size - _used < aligned) {
            return nullptr;
        }
        void* block = _base + _used;
        _used += aligned;
        return block;
    }

    bool BranchPool::Contains(const void* a_address) const
    {
        const auto* at = static_cast<const std::byte*>(a_address);
        return at >= _base && at < _base + _size;
    }
}
