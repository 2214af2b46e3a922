/*
 * Overwrites up to three 5-byte call sites of the menu-model function with what the scenario's
 * modes ask for, and can later put the game's bytes back. Patching saves the original, builds the
 * replacement and writes it; restoring reads the same records, so it has an effect only after
 * patching. Plain redirections stay in place, since they still lead to the game's callee.
 */
#include "SitePatches.h"

#include "GameOps.h"
#include "HookBytes.h"
#include "HostImage.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace sim
{
    namespace
    {
        using SiteBytes = std::array<std::uint8_t, sizeof(SiteCall)>;

        // A cell of the game's own data: inside its image, outside its code.
        constinit std::uint8_t g_gameData[16] = { 1 };

        // One record per call site, in the order of kMenuModelSites. An unpatched record has
        // restore false, so its null site is never read.
        struct Patched
        {
            std::uint8_t* site{ nullptr };
            SiteBytes original{};
            SiteBytes written{};
            bool restore{ false };
        };
        std::array<Patched, 3> g_patched{};

        void Write(std::uint8_t* a_site, const SiteBytes& a_bytes)
        {
            DWORD previous = 0;
            // Protection applies to whole pages, so execution stays allowed for the other code
            // that shares the page with the site.
            if (!::VirtualProtect(a_site, a_bytes.size(), PAGE_EXECUTE_READWRITE, &previous)) {
                throw ScenarioError("menuModel.sites: the site's protection cannot be changed");
            }
            std::memcpy(a_site, a_bytes.data(), a_bytes.size());
            ::VirtualProtect(a_site, a_bytes.size(), previous, &previous);
            ::FlushInstructionCache(::GetCurrentProcess(), a_site, a_bytes.size());
        }

        // 64 KiB of memory above the image, within reach of a 5-byte call from it.
        std::uint8_t* NearImage(DWORD a_type, DWORD a_protection)
        {
            constexpr std::uintptr_t kStep = 0x10000;
            // Rounds up to the next 64 KiB, the step in which Windows hands out address space: an
            // image ending at 0x140023000 gives 0x140030000.
            const std::uintptr_t end = (ImageBase() + ImageSize() + kStep - 1) & ~(kStep - 1);
            // The search stops 1 GiB above the image, well within the 2 GiB that a signed 32-bit
            // displacement covers, which leaves room for the distance from the site to the image's
            // end.
            for (std::uintptr_t at = end; at < end + 0x40000000; at += kStep) {
                // The call fails where the address is already taken, and the next step is tried.
                if (void* block = ::VirtualAlloc(reinterpret_cast<void*>(at), kStep, a_type, a_protection);
                    block != nullptr) {
                    return static_cast<std::uint8_t*>(block);
                }
            }
            throw ScenarioError("menuModel.sites: no free memory within reach of the game's code");
        }

        constexpr std::uint8_t kRelativeJump = 0xE9;

        SiteBytes BranchTo(const std::uint8_t* a_site, const void* a_target, std::uint8_t a_opcode = kRelativeCall)
        {
            // The processor counts from the end of the instruction: a site at 0x1000 and a target
            // at 0x2000 give 0x2000 - 0x1005 = 0xFFB.
            const auto displacement = static_cast<const std::uint8_t*>(a_target) - (a_site + sizeof(SiteCall));
            // Without this check the cast below would cut the distance off and the branch would
            // land somewhere else.
            if (displacement < INT32_MIN || displacement > INT32_MAX) {
                throw ScenarioError(fmt::format("menuModel.sites: {} is out of reach of the game's code",
                    Hex(reinterpret_cast<std::uintptr_t>(a_target))));
            }
            const SiteCall call{ a_opcode, static_cast<std::int32_t>(displacement) };
            SiteBytes bytes{};
            std::memcpy(bytes.data(), &call, sizeof(call));
            return bytes;
        }

        // Executable memory of no module within reach of the game's code.
        std::uint8_t* OutsideModules() { return NearImage(MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE); }

        // Executable memory that begins at the first byte after the image.
        std::uint8_t* AtImageEnd()
        {
            const auto end = ImageBase() + ImageSize();
            void* block =
                ::VirtualAlloc(reinterpret_cast<void*>(end), 0x10000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
            // A reservation is rounded down to a 64 KiB boundary, so this succeeds only when the
            // image ends on one and the space there is free. A block at another address does not
            // count.
            if (block == nullptr || reinterpret_cast<std::uintptr_t>(block) != end) {
                throw ScenarioError(
                    fmt::format("menuModel.sites: no memory can be had at the image's end {}", Hex(end)));
            }
            return static_cast<std::uint8_t*>(block);
        }

        // What another mod's hook looks like from the site: a 14-byte jump on to the game's callee, written at a_stub
        // (executable memory of no module).
        const void* Redirection(const std::uint8_t* a_callee, std::uint8_t* a_stub)
        {
            SiteStub jump{};
            std::memcpy(jump.jump, kStubJump, sizeof(kStubJump));
            // The stub holds the full 8-byte address, so the callee may lie at any distance from
            // it.
            jump.target = reinterpret_cast<std::uint64_t>(a_callee);
            std::memcpy(a_stub, &jump, sizeof(jump));
            return a_stub;
        }

        // One of the jumps of RedirectProbe.dll (another mod's module), leading on to the game's callee.
        const void* ModuleRedirection(std::size_t a_index, const std::uint8_t* a_callee)
        {
            // Never freed, so the module stays mapped as long as a site leads into it; further
            // calls get the same module.
            HMODULE module = ::LoadLibraryW(L"RedirectProbe.dll");
            auto* targets = module != nullptr
                ? reinterpret_cast<const void**>(::GetProcAddress(module, "RedirectTargets"))
                : nullptr;
            // Each site has its own export and target cell: index 2 uses RedirectSite2 and
            // targets[2].
            const auto jump =
                module != nullptr ? ::GetProcAddress(module, fmt::format("RedirectSite{}", a_index).c_str()) : nullptr;
            if (targets == nullptr || jump == nullptr) {
                throw ScenarioError("menuModel.sites: RedirectProbe.dll cannot be loaded");
            }
            // Filled in before the caller writes the site, so the jump has its target by the time
            // something can reach it.
            targets[a_index] = a_callee;
            return reinterpret_cast<const void*>(jump);
        }

        // Builds the five bytes but does not write them. The site must still hold the game's call,
        // because CallTarget reads the callee from it.
        SiteBytes Bytes(
            const std::string& a_mode, std::size_t a_index, std::uint8_t* a_site, const SiteBytes& a_original)
        {
            if (a_mode == "nop") {
                return { 0x90, 0x90, 0x90, 0x90, 0x90 };
            }
            if (a_mode == "jmp") {
                // Only the opcode changes; the displacement is kept, so the jump goes where the
                // call went but pushes no return address.
                SiteBytes bytes = a_original;
                bytes[0] = kRelativeJump;
                return bytes;
            }
            if (a_mode == "dataCall") {
                return BranchTo(a_site, g_gameData);
            }
            if (a_mode == "uncommittedCall") {
                // Reserved but not committed: the address is taken, yet no memory lies behind it.
                return BranchTo(a_site, NearImage(MEM_RESERVE, PAGE_NOACCESS));
            }
            if (a_mode == "writableCall") {
                // Committed and readable, but not executable.
                return BranchTo(a_site, NearImage(MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            }
            if (a_mode == "redirected") {
                return BranchTo(a_site, Redirection(CallTarget(a_site), OutsideModules()));
            }
            if (a_mode == "redirectedAtImageEnd") {
                return BranchTo(a_site, Redirection(CallTarget(a_site), AtImageEnd()));
            }
            if (a_mode == "imageEndCall") {
                // The image's last 3 bytes: too few for a stub, and nothing readable after them.
                return BranchTo(a_site, reinterpret_cast<const void*>(ImageBase() + ImageSize() - 3));
            }
            if (a_mode == "redirectedIntoModule") {
                return BranchTo(a_site, ModuleRedirection(a_index, CallTarget(a_site)));
            }
            if (a_mode == "jumpOut") {
                // The stub is the same as for "redirected", but it is reached by a jump, and the
                // site is restored later.
                return BranchTo(a_site, Redirection(CallTarget(a_site), OutsideModules()), kRelativeJump);
            }
            if (a_mode == "jumpIntoModule") {
                return BranchTo(a_site, ModuleRedirection(a_index, CallTarget(a_site)), kRelativeJump);
            }
            throw ScenarioError("menuModel.sites: unknown mode \"" + a_mode + "\"");
        }
    }

    void PatchMenuModelSites(const json& a_sites)
    {
        if (a_sites.is_null()) {
            return;  // null is the default: no site written (the field check has refused other kinds)
        }
        // All names are checked before the first write, so a wrong one leaves the function whole.
        for (const auto& [name, mode] : a_sites.items()) {
            if (name != "0x1B" && name != "0xC7" && name != "0xE9") {
                throw ScenarioError("menuModel.sites: no call site " + name);
            }
        }
        auto* function = reinterpret_cast<std::uint8_t*>(&SimMenuModelSetUp);
        for (std::size_t i = 0; i < std::size(kMenuModelSites); ++i) {
            // The offset's text is the key looked up, so it has to be spelled like the names
            // accepted above.
            const auto name = Hex(kMenuModelSites[i]);
            const auto mode = Get<std::string>(a_sites, name.c_str(), "");
            if (mode.empty()) {
                continue;
            }
            auto& patched = g_patched[i];
            patched.site = function + kMenuModelSites[i];
            // Saved before the write, as this is the only copy of the game's bytes.
            std::memcpy(patched.original.data(), patched.site, patched.original.size());
            patched.written = Bytes(mode, i, patched.site, patched.original);
            // The prefix also covers "redirectedAtImageEnd" and "redirectedIntoModule"; "jumpOut"
            // and "jumpIntoModule" do not match and are restored.
            patched.restore = !mode.starts_with("redirected");
            Write(patched.site, patched.written);
        }
    }

    void RestoreMenuModelSites()
    {
        for (auto& patched : g_patched) {
            // If the bytes differ, something else has written the site since, such as the plugin's
            // hook, and restoring would wipe that out.
            if (patched.restore && std::memcmp(patched.site, patched.written.data(), patched.written.size()) == 0) {
                Write(patched.site, patched.original);
            }
            // Cleared in either case, so later set-ups leave the sites alone.
            patched.restore = false;
        }
    }
}
