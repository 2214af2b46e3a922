/*
 * Points three call sites in the menu-model set-up function at the plugin's hooks. CheckHookSites
 * reads and judges the sites without changing them; InstallHooks then saves the function each site
 * calls and writes the branch to the hook. InstallHooks does no judging of its own, so it must
 * follow a check that returned no text, and the default trampoline must have its memory by then.
 */
#include "CallSite.h"
#include "HookSites.h"
#include "Hooks.h"
#include "PluginLog.h"
#include "RE/Ops.h"
#include "REL/Module.h"
#include "SFSE/Logger.h"
#include "SFSE/Trampoline.h"
#include "SFSE/Unicode.h"
#include "SFSE/WidePath.h"
#include "Settings.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace Brevanth
{
    constinit DisplacedCallee<decltype(IsTESNPC)> IsTESNPCCallee{};
    constinit DisplacedCallee<decltype(CopyEquippedArmors)> CopyEquippedArmorsCallee{};
    constinit DisplacedCallee<decltype(InitAnimations)> InitAnimationsCallee{};

    namespace
    {
        // The four flags are 0x10, 0x20, 0x40 and 0x80, so the mask is 0xF0: PAGE_EXECUTE_READ
        // (0x20) passes the test, PAGE_READWRITE (0x04) gives 0.
        constexpr DWORD kExecutable =
            PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

        // An address VirtualQuery cannot describe counts as not executable. Guard pages are
        // refused because touching one raises an exception.
        bool CommittedExecutable(std::uint64_t a_address)
        {
            MEMORY_BASIC_INFORMATION region{};
            return ::VirtualQuery(reinterpret_cast<const void*>(a_address), &region, sizeof(region)) != 0 &&
                region.State == MEM_COMMIT && (region.Protect & kExecutable) != 0 && (region.Protect & PAGE_GUARD) == 0;
        }

        // The script extender reserves its branch pool directly below the game's image: the private reservation that
        // ends at the image's base.
        bool InBranchPool(std::uint64_t a_address, std::uintptr_t a_imageBase)
        {
            // One byte below the image lies in the region that ends there: for a base of
            // 0x140000000 that is 0x13FFFFFFF. AllocationBase is the same throughout one
            // reservation, so equal values put the target in the pool even when its pages differ
            // in state or protection.
            MEMORY_BASIC_INFORMATION target{};
            MEMORY_BASIC_INFORMATION below{};
            return ::VirtualQuery(reinterpret_cast<const void*>(a_address), &target, sizeof(target)) != 0 &&
                ::VirtualQuery(reinterpret_cast<const void*>(a_imageBase - 1), &below, sizeof(below)) != 0 &&
                below.Type == MEM_PRIVATE && below.AllocationBase != nullptr &&
                target.AllocationBase == below.AllocationBase;
        }

        // The module that holds a_address (by its file name), or the branch pool, or neither.
        TargetOwner OwnerOf(std::uint64_t a_address, std::uintptr_t a_imageBase)
        {
            // The unchanged-refcount flag takes no hold on the module, so there is nothing to free
            // afterwards. The call fails for an address outside every loaded module, which leaves
            // the pool or nothing.
            HMODULE module = nullptr;
            if (!::GetModuleHandleExW(
                    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                    reinterpret_cast<LPCWSTR>(a_address), &module)) {
                return { InBranchPool(a_address, a_imageBase) ? TargetOwner::Kind::branch_pool
                                                              : TargetOwner::Kind::no_module };
            }
            std::array<wchar_t, MAX_PATH> path{};
            // The length is 0 on failure and the buffer size when the path was cut short, so the
            // view stays inside the array in both cases.
            const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
            return { TargetOwner::Kind::module,
                SFSE::detail::shown_path(SFSE::detail::path_file_name(std::wstring_view(path.data(), length))) };
        }

        std::uintptr_t SiteAddress(const HookSite& a_site)
        {
            return REL::ID{ RE::Ops::kMenuModelSetupID }.address(REL::AddressKind::function) + a_site.offset;
        }
    }

    std::optional<std::string> CheckHookSites()
    {
        const auto& module = REL::Module::get();
        // One bad site clears this for good, but the loop still goes on, so the log gets a line
        // for each bad site.
        bool hookable = true;
        std::vector<TargetOwner> rewrittenBy;
        const PluginLog log{ LoggingOn() };
        for (const auto& site : kHookSites) {
            const auto address = SiteAddress(site);
            SiteBytes bytes{};
            // The verdict starts as outside_code and is replaced only after SiteInCode agrees, so
            // bytes outside the game's code are not read.
            SiteJudgement judged{ SiteState::outside_code };
            if (SiteInCode(module.layout(), address - module.base())) {
                std::memcpy(bytes.data(), reinterpret_cast<const void*>(address), bytes.size());
                judged = JudgeSite(bytes, address, module.base(), module.layout(), &CommittedExecutable);
            }
            const auto owner =
                judged.state == SiteState::redirected ? OwnerOf(judged.target, module.base()) : TargetOwner{};
            if (!Hookable(judged)) {
                // Errors go straight to the SFSE log, whereas the line for a redirected but usable
                // site goes through PluginLog, which is given the logging switch.
                SFSE::log::error(SiteErrorText(site, bytes, judged, owner));
                hookable = false;
                if (RewrittenByAnotherMod(judged)) {
                    rewrittenBy.push_back(owner);
                }
            } else if (judged.state == SiteState::redirected) {
                log(LogCatalogue::kSiteRedirected, [&] { return SiteRedirectedText(site, owner); });
            }
        }
        // No text means success: each site can be hooked.
        if (hookable) {
            return std::nullopt;
        }
        SFSE::log::error(kDormantText);
        return UnsupportedGameCodeText(module.version(), rewrittenBy);
    }

    void InstallHooks()
    {
        struct Site
        {
            const HookSite& place;
            std::uintptr_t hook;
            std::uintptr_t* displaced;
        };
        // Each row must pair a site with the hook and callee of the same signature, in the order
        // of kHookSites; a swapped row would still compile.
        const Site sites[] = {
            { kHookSites[0], reinterpret_cast<std::uintptr_t>(&IsTESNPC), &IsTESNPCCallee.address },
            { kHookSites[1], reinterpret_cast<std::uintptr_t>(&CopyEquippedArmors), &CopyEquippedArmorsCallee.address },
            { kHookSites[2], reinterpret_cast<std::uintptr_t>(&InitAnimations), &InitAnimationsCallee.address },
        };
        // A site added to kHookSites stops the build here until it has a row.
        static_assert(std::extent_v<decltype(sites)> == kHookSites.size());
        auto& trampoline = SFSE::GetDefaultTrampoline();
        for (const auto& site : sites) {
            const std::uintptr_t address = SiteAddress(site.place);
            // Read before the site changes and kept before it leads into the hook, so a hook never runs without the
            // function it calls on to. An unwritten site keeps no callee: its hook is never called.
            *site.displaced = CallTarget(address);
            if (!trampoline.write_5branch(address, site.hook)) {
                *site.displaced = 0;
            }
        }
    }
}
