// Test DLL that plays another mod loaded beside Brevanth ("otherPlugins"). Its settings
// (ProbeSettings.h) choose what it does:
//
//   {"mode": "hook"}            on the post-data-load message, hooks the menu-model function's three
//                               calls through 14-byte stubs of its own in the branch pool, and
//                               records each call its hooks get before calling on (the default)
//   {"mode": "jump", "site": "0xC7"}  in its load call, overwrites that call with a JMP (E9) into a
//                               detour in the branch pool that makes the call and jumps back
//   {"mode": "pool", "bytes": 13}     in its load call, takes that many bytes of the branch pool
//
// Seen() -> {"handle", "mode", "block", "calls": {"0x1B": [form IDs], "0xC7": [...], "0xE9": [...]}}
// (the form ID of the first argument of each call, null for none).

#include <windows.h>

#include "REL/ID.h"

#include "ExtenderFacts.h"
#include "GameFacts.h"
#include "Probe.h"
#include "ProbeSettings.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
    using json = probe::json;
    using namespace probe::extender;
    using namespace probe::game;

    constexpr std::uint8_t kCall = 0xE8;
    constexpr std::uint8_t kJump = 0xE9;
    constexpr std::size_t kBranchSize = 5;
    constexpr std::size_t kStubSize = 14;
    constexpr std::array<std::uintptr_t, 3> kSites = { kNpcCheckSite, kAnimationStartSite, kArmourCopySite };

    std::uint32_t g_handle = 0;
    json g_settings = json::object();
    const TrampolineInterface* g_trampoline = nullptr;
    std::uintptr_t g_block = 0;
    std::array<std::uintptr_t, 3> g_displaced{};
    json g_calls = { { "0x1B", json::array() }, { "0xC7", json::array() }, { "0xE9", json::array() } };

    json form_id(const void* a_form)
    {
        if (a_form == nullptr) {
            return nullptr;
        }
        std::uint32_t id = 0;
        std::memcpy(&id, static_cast<const std::uint8_t*>(a_form) + kFormIDField, sizeof(id));
        return id;
    }

    void* npc_hook(void* a_base)
    {
        g_calls["0x1B"].push_back(form_id(a_base));
        return reinterpret_cast<void* (*)(void*)>(g_displaced[0])(a_base);
    }

    std::uint8_t animation_hook(void* a_actor, void* a_keyword)
    {
        g_calls["0xC7"].push_back(form_id(a_actor));
        return reinterpret_cast<std::uint8_t (*)(void*, void*)>(g_displaced[1])(a_actor, a_keyword);
    }

    std::int32_t armour_hook(void* a_actor, std::uint64_t a_value)
    {
        g_calls["0xE9"].push_back(form_id(a_actor));
        return reinterpret_cast<std::int32_t (*)(void*, std::uint64_t)>(g_displaced[2])(a_actor, a_value);
    }

    const std::array<std::uintptr_t, 3> kHooks = { reinterpret_cast<std::uintptr_t>(&npc_hook),
        reinterpret_cast<std::uintptr_t>(&animation_hook), reinterpret_cast<std::uintptr_t>(&armour_hook) };

    std::uintptr_t site_address(std::uintptr_t a_offset)
    {
        return REL::ID{ kMenuModelSetupID }.address(REL::AddressKind::function) + a_offset;
    }

    std::uintptr_t take(std::size_t a_size)
    {
        return reinterpret_cast<std::uintptr_t>(g_trampoline->AllocateFromBranchPool(g_handle, a_size));
    }

    // a_opcode and the rel32 from a_at to a_target; game code is made writable for the moment.
    void write_branch(std::uintptr_t a_at, std::uint8_t a_opcode, std::uintptr_t a_target)
    {
        std::uint8_t bytes[kBranchSize] = { a_opcode };
        const auto displacement =
            static_cast<std::int32_t>(static_cast<std::intptr_t>(a_target - (a_at + kBranchSize)));
        std::memcpy(bytes + 1, &displacement, sizeof(displacement));
        DWORD previous = 0;
        ::VirtualProtect(reinterpret_cast<void*>(a_at), kBranchSize, PAGE_EXECUTE_READWRITE, &previous);
        std::memcpy(reinterpret_cast<void*>(a_at), bytes, kBranchSize);
        ::VirtualProtect(reinterpret_cast<void*>(a_at), kBranchSize, previous, &previous);
        ::FlushInstructionCache(::GetCurrentProcess(), reinterpret_cast<void*>(a_at), kBranchSize);
    }

    // FF 25 00000000 <target>: the jump through the address after it.
    void write_stub(std::uintptr_t a_at, std::uintptr_t a_target)
    {
        const std::uint8_t jump[6] = { 0xFF, 0x25, 0, 0, 0, 0 };
        std::memcpy(reinterpret_cast<void*>(a_at), jump, sizeof(jump));
        std::memcpy(reinterpret_cast<void*>(a_at + sizeof(jump)), &a_target, sizeof(a_target));
    }

    void hook_all()
    {
        g_block = take(kSites.size() * kStubSize);
        for (std::size_t i = 0; i < kSites.size(); ++i) {
            const auto site = site_address(kSites[i]);
            const auto stub = g_block + i * kStubSize;
            g_displaced[i] = probe::call_target(site);
            write_stub(stub, kHooks[i]);
            write_branch(site, kCall, stub);
        }
    }

    // The detour of a JMP at a site: the call the site made, then back to the byte after it.
    void jump_over(const std::string& a_site)
    {
        const auto offset = static_cast<std::uintptr_t>(std::stoul(a_site, nullptr, 16));
        const auto site = site_address(offset);
        g_block = take(2 * kBranchSize);
        write_branch(g_block, kCall, probe::call_target(site));
        write_branch(g_block + kBranchSize, kJump, site + kBranchSize);
        write_branch(site, kJump, g_block);
    }

    void on_message(Message* a_message)
    {
        if (a_message->type == kPostDataLoad && g_settings.value("mode", std::string("hook")) == "hook" &&
            g_block == 0) {
            hook_all();
        }
    }
}

extern "C" __declspec(dllexport) constinit const Record SFSEPlugin_Version = {
    1,
    0x01000000,
    "NeighbourProbe",
    "Probe",
    2,
    8,
    { 0x010E0460, 0x010E04A0 },
    0x000200D0,
    0,
    0,
};

extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const LoadInterface* a_load)
{
    g_settings = probe::settings(reinterpret_cast<const void*>(&on_message));
    g_handle = a_load->GetPluginHandle();
    const auto* messaging = static_cast<const MessagingInterface*>(a_load->QueryInterface(kMessaging));
    g_trampoline = static_cast<const TrampolineInterface*>(a_load->QueryInterface(kTrampoline));
    messaging->RegisterListener(g_handle, "SFSE", &on_message);
    const auto mode = g_settings.value("mode", std::string("hook"));
    if (mode == "jump") {
        jump_over(g_settings.value("site", std::string("0xC7")));
    } else if (mode == "pool") {
        g_block = take(g_settings.value("bytes", std::size_t{ 13 }));
    }
    return true;
}

PROBE Seen(const char*)
{
    return probe::answer({ { "handle", g_handle }, { "mode", g_settings.value("mode", std::string("hook")) },
        { "block", g_block }, { "calls", g_calls } });
}
