/*
 * Obtains executable memory near the game's code and redirects 5-byte branches through jump stubs
 * placed in it. create searches from the end of the code section and hands the block to attach,
 * which also accepts a block from elsewhere; one of the two has to come before write_5branch. That
 * method takes a stub from the pool, fills in the target and only then patches the site. Failing
 * to get a block or a stub, or a stub out of reach, ends the process, while a site that cannot be
 * made writable is only reported.
 */
#include "SFSE/Trampoline.h"

#include "REL/Module.h"
#include "SFSE/BlockSearch.h"
#include "SFSE/BranchMath.h"
#include "SFSE/Instructions.h"
#include "SFSE/Logger.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace SFSE
{
    namespace
    {
        // Gives the block search its view of the live process: what lies at an address, and an
        // attempt to claim it.
        class ProcessAddressSpace final : public detail::AddressSpace
        {
        public:
            std::optional<detail::MemoryRegion> query(std::uintptr_t a_address) override
            {
                MEMORY_BASIC_INFORMATION info{};
                if (::VirtualQuery(reinterpret_cast<const void*>(a_address), &info, sizeof(info)) == 0) {
                    log::error(fmt::format("VirtualQuery failed with code: 0x{:08X}", ::GetLastError()));
                    return std::nullopt;
                }
                return detail::MemoryRegion{ reinterpret_cast<std::uintptr_t>(info.BaseAddress), info.RegionSize,
                    info.State == MEM_FREE };
            }

            void* reserve(std::uintptr_t a_address, std::size_t a_size) override
            {
                // Reserves and commits in one call at the address asked for. A region that another
                // thread has taken since the query makes this fail, which gives a warning and null
                // instead of a stop.
                void* block = ::VirtualAlloc(
                    reinterpret_cast<void*>(a_address), a_size, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
                if (block == nullptr) {
                    log::warn(fmt::format("VirtualAlloc failed with code: 0x{:08X}", ::GetLastError()));
                }
                return block;
            }
        };
    }

    void Trampoline::attach(void* a_mem, std::size_t a_size, deleter_type a_deleter)
    {
        _pool.attach(a_mem, a_size, std::move(a_deleter));
        log_stats();
    }

    void Trampoline::create(std::size_t a_size)
    {
        const auto code = REL::Module::get().segment(REL::Segment::textx);
        // The anchor is the first address after the code: a section at 0x140001000 of 0x3000000
        // bytes gives 0x143001000.
        void* block = do_create(a_size, code.address() + code.size());
        if (block == nullptr) {
            fatal_error("failed to create trampoline");
        }
        // MEM_RELEASE requires a size of 0 and frees the whole reservation, which is why the
        // deleter ignores the size it is given.
        attach(block, a_size, [](void* a_mem, std::size_t) { ::VirtualFree(a_mem, 0, MEM_RELEASE); });
    }

    void* Trampoline::do_create(std::size_t a_size, std::uintptr_t a_anchor)
    {
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        ProcessAddressSpace space;
        // Windows places new reservations on multiples of the allocation granularity, commonly 64
        // KB, so the search needs that step as well as the size.
        return detail::find_block(space, a_size, a_anchor, system.dwAllocationGranularity);
    }

    bool Trampoline::write_5branch(std::uintptr_t a_site, std::uintptr_t a_target, std::uint8_t a_opcode)
    {
        const auto stub = _pool.stub_for(a_target);
        if (stub.address == nullptr) {
            fatal_error("Failed to handle allocation request");
        }
        if (stub.fresh) {
            log_stats();
        }

        // The processor counts the distance from the byte after the 5-byte branch: site
        // 0x140001000 and stub 0x143010000 give 0x143010000 - 0x140001005 = 0x300EFFB. It has to
        // fit a signed 32-bit field, about 2 GB either way.
        const auto displacement = detail::branch_displacement(a_site, reinterpret_cast<std::uintptr_t>(stub.address));
        if (!displacement) {
            fatal_error("displacement is out of range");
        }

        // The stub is complete before the site leads into it.
        const detail::JumpStub jump{ .target = a_target };
        std::memcpy(stub.address, &jump, sizeof(jump));

        // A site whose protection cannot be changed keeps its old call, which the game runs as it does without the
        // plugin; the stub stays written and counted.
        auto* site = reinterpret_cast<void*>(a_site);
        const detail::RelativeBranch branch{ a_opcode, *displacement };
        // VirtualProtect fails without a place to store the old protection, so both calls get this
        // variable; the second puts back what the first saved.
        DWORD previous = 0;
        // The page stays executable while it is writable, because other game code on it may be
        // running at the same time.
        if (!::VirtualProtect(site, sizeof(branch), PAGE_EXECUTE_READWRITE, &previous)) {
            log::warn(fmt::format("VirtualProtect failed with code: 0x{:08X}; the branch at 0x{:X} is not written",
                ::GetLastError(), a_site));
            return false;
        }
        std::memcpy(site, &branch, sizeof(branch));
        ::VirtualProtect(site, sizeof(branch), previous, &previous);
        // Windows asks a program that changes code to flush it before it runs.
        ::FlushInstructionCache(::GetCurrentProcess(), site, sizeof(branch));
        return true;
    }

    void Trampoline::log_stats() const { log::debug(stats_line()); }

    std::string Trampoline::stats_line() const { return detail::usage_line(_name, _pool.used(), _pool.capacity()); }

    Trampoline& GetDefaultTrampoline()
    {
        // Built on first use with a name but no block; attach or create has to supply one.
        static Trampoline trampoline{ "Default Trampoline" };
        return trampoline;
    }
}
