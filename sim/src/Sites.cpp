/*
 * Reports, as JSON, where the three calls in the menu-model function lead at the moment of asking.
 * DescribeSites reads the code bytes at each site, compares the call's target with the callee
 * expected there, and for a changed site follows a stub, if one is there, to the module behind it.
 * PoolStubs instead walks a pool block stub by stub and names the modules they jump to. Both only
 * read, and an address in no module becomes null.
 */
#include "Sites.h"

#include "BranchPool.h"
#include "GameOps.h"
#include "HookBytes.h"
#include "ModuleOf.h"

#include <windows.h>

#include <fmt/format.h>

namespace sim
{
    namespace
    {
        // Entry i is the callee expected at kMenuModelSites[i], so the two arrays must keep the
        // same order.
        const void* const kCallees[3] = {
            reinterpret_cast<const void*>(&SimNpcForMenuModel),
            reinterpret_cast<const void*>(&SimStartMenuAnimations),
            reinterpret_cast<const void*>(&SimCopyWornArmour),
        };

        // How many bytes from a_at on can be read: to the end of its region, when that is committed
        // and readable, else none.
        std::size_t ReadableBytes(const void* a_at)
        {
            MEMORY_BASIC_INFORMATION region{};
            constexpr DWORD kUnreadable = PAGE_NOACCESS | PAGE_GUARD;
            if (::VirtualQuery(a_at, &region, sizeof(region)) == 0 || region.State != MEM_COMMIT ||
                (region.Protect & kUnreadable) != 0) {
                return 0;
            }
            // A region based at 0x10000 with 0x2000 bytes leaves 8 readable from 0x11FF8, too few
            // for a 14-byte stub.
            return static_cast<const std::uint8_t*>(region.BaseAddress) + region.RegionSize -
                static_cast<const std::uint8_t*>(a_at);
        }

        json ModuleName(const void* a_address)
        {
            const auto module = ModuleOf(a_address);
            return module ? json(module->file) : json(nullptr);
        }
    }

    json PoolStubs(const BranchPool& a_pool, std::size_t a_bytes)
    {
        json modules = json::array();
        const auto* block = static_cast<const std::uint8_t*>(a_pool.Block(1));
        // Only whole stubs count: with 14-byte stubs and a_bytes of 40, those at 0 and 14 are
        // read, as one at 28 would end at 42.
        for (std::size_t at = 0; block != nullptr && at + sizeof(SiteStub) <= a_bytes && IsStub(block + at);
             at += sizeof(SiteStub)) {
            modules.push_back(ModuleName(reinterpret_cast<const void*>(ReadInstruction<SiteStub>(block + at).target)));
        }
        return modules;
    }

    json DescribeSites(const BranchPool& a_pool)
    {
        const auto* hooked = reinterpret_cast<const std::uint8_t*>(&SimMenuModelSetUp);
        const auto* twin = reinterpret_cast<const std::uint8_t*>(&SimMenuModelSetUpTwin);
        json sites = json::object();
        json bytes = json::object();
        bool twinUntouched = true;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto* site = hooked + kMenuModelSites[i];
            const auto* target = CallTarget(site);
            json entry{ { "hooked", site[0] != kRelativeCall || target != kCallees[i] }, { "opcode", site[0] } };
            if (entry["hooked"]) {
                entry["block"] = a_pool.Contains(target) ? "branchPool"
                    : ModuleName(target).is_null()       ? "own"
                                                         : "module";
                // The readable length is checked before IsStub looks at the target, since a site
                // can point into memory that is not committed.
                if (site[0] == kRelativeCall && ReadableBytes(target) >= sizeof(SiteStub) && IsStub(target)) {
                    entry["module"] =
                        ModuleName(reinterpret_cast<const void*>(ReadInstruction<SiteStub>(target).target));
                } else {
                    entry["module"] = ModuleName(target);
                }
            }
            sites[Hex(kMenuModelSites[i])] = entry;
            bytes[Hex(kMenuModelSites[i])] =
                fmt::format("{:02X} {:02X} {:02X} {:02X} {:02X}", site[0], site[1], site[2], site[3], site[4]);
            const auto* twinSite = twin + kMenuModelSites[i];
            twinUntouched = twinUntouched && twinSite[0] == kRelativeCall && CallTarget(twinSite) == kCallees[i];
        }
        sites["twinUntouched"] = twinUntouched;
        sites["bytes"] = std::move(bytes);
        return sites;
    }
}
