#include "Sites.h"

#include "BranchPool.h"
#include "GameOps.h"
#include "ModuleOf.h"

#include <windows.h>

#include <fmt/format.h>

#include <cstring>

namespace sim
{
    namespace
    {
        const void* const kCallees[3] = {
            reinterpret_cast<const void*>(&SimNpcForMenuModel),
            reinterpret_cast<const void*>(&SimStartMenuAnimations),
            reinterpret_cast<const void*>(&SimCopyWornArmour),
        };

        const std::uint8_t* CallTarget(const std::uint8_t* a_site)
        {
            std::int32_t displacement = 0;
            std::memcpy(&displacement, a_site + 1, sizeof(displacement));
            return a_site + 5 + displacement;
        }

        // A 14-byte stub: FF 25 00000000, then the absolute target.
        constexpr std::uint8_t kStub[6] = { 0xFF, 0x25, 0, 0, 0, 0 };
        constexpr std::size_t kStubSize = 14;

        json ModuleName(const void* a_address)
        {
            const auto module = ModuleOf(a_address);
            return module ? json(module->file) : json(nullptr);
        }
    }

    json PoolStubs(const BranchPool& a_pool, std::size_t a_bytes)
    {
        json modules = json::array();
        const auto* block = reinterpret_cast<const std::uint8_t*>(a_pool.Base());
        for (std::size_t at = 0; at + kStubSize <= a_bytes && std::memcmp(block + at, kStub, sizeof(kStub)) == 0; at += kStubSize) {
            const void* target = nullptr;
            std::memcpy(&target, block + at + sizeof(kStub), sizeof(target));
            modules.push_back(ModuleName(target));
        }
        return modules;
    }

    json DescribeSites(const BranchPool& a_pool)
    {
        const auto* hooked = reinterpret_cast<const std::uint8_t*>(&SimMenuModelSetUp);
        const auto* twin = reinterpret_cast<const std::uint8_t*>(&SimMenuModelSetUpTwin);
        json sites = json::object();
        bool twinUntouched = true;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto* site = hooked + kMenuModelSites[i];
            const auto* target = CallTarget(site);
            json entry{ { "hooked", site[0] != 0xE8 || target != kCallees[i] }, { "opcode", site[0] } };
            if (entry["hooked"]) {
                entry["block"] = a_pool.Contains(target) ? "branchPool" : ModuleName(target).is_null() ? "own" : "module";
                MEMORY_BASIC_INFORMATION region{};
                if (site[0] == 0xE8 && ::VirtualQuery(target, &region, sizeof(region)) != 0 && region.State == MEM_COMMIT &&
                    std::memcmp(target, kStub, sizeof(kStub)) == 0) {
                    const void* final = nullptr;
                    std::memcpy(&final, target + 6, sizeof(final));
                    entry["module"] = ModuleName(final);
                } else {
                    entry["module"] = ModuleName(target);
                }
            }
            sites[fmt::format("0x{:X}", kMenuModelSites[i])] = entry;
            const auto* twinSite = twin + kMenuModelSites[i];
            twinUntouched = twinUntouched && twinSite[0] == 0xE8 && CallTarget(twinSite) == kCallees[i];
        }
        sites["twinUntouched"] = twinUntouched;
        return sites;
    }
}
