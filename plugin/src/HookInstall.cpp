#include "CallSite.h"
#include "Hooks.h"
#include "RE/Ops.h"
#include "SFSE/Trampoline.h"

namespace Brevanth
{
    constinit DisplacedCallee<decltype(IsTESNPC)> IsTESNPCCallee{};
    constinit DisplacedCallee<decltype(CopyEquippedArmors)> CopyEquippedArmorsCallee{};
    constinit DisplacedCallee<decltype(InitAnimations)> InitAnimationsCallee{};

    void InstallHooks()
    {
        struct Site
        {
            std::uintptr_t offset;
            std::uintptr_t hook;
            std::uintptr_t* displaced;
        };
        const Site sites[] = {
            { 0x1B, reinterpret_cast<std::uintptr_t>(&IsTESNPC), &IsTESNPCCallee.address },
            { 0xE9, reinterpret_cast<std::uintptr_t>(&CopyEquippedArmors), &CopyEquippedArmorsCallee.address },
            { 0xC7, reinterpret_cast<std::uintptr_t>(&InitAnimations), &InitAnimationsCallee.address },
        };
        auto& trampoline = SFSE::GetDefaultTrampoline();
        for (const auto& site : sites) {
            const std::uintptr_t address = REL::ID{ RE::Ops::kMenuModelSetupID }.address(REL::AddressKind::function) + site.offset;
            // Read before the site changes, and kept before the site leads into the hook, so a
            // hook never runs without the game function it calls on to.
            *site.displaced = CallTarget(address);
            trampoline.write_5branch(address, site.hook);
        }
    }
}
