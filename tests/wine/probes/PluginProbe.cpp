// Test DLL loaded as a plugin in place of Brevanth or beside it: it reports what the extender
// handed it and on request does what a plugin must not. Settings (ProbeSettings.h), defaults in
// parentheses:
//   "answer": what SFSEPlugin_Load answers (true)
//   "senders": the senders it registers a listener for, in order (["SFSE"]); null: a null name
//   "handleAfterLoad": the listener asks for the plugin handle, after the load call (false)
//   "lateSenders": the senders it registers for at message 0, after every load call ([]);
//                  the answers are "lateRegistrations"
//   "allocations": sizes of blocks it asks of the branch pool during the load call ([])
//   "dataLoadAllocations": sizes of blocks it asks for at message 2, as the product does ([])
//   "foreignHandle": registers its listeners under this handle instead of its own
//   "writeBelowBlock": writes one byte just below its first branch-pool block, once it has it (false)
//   "callBelowBlock": calls the code this many bytes below its first branch-pool block, once it has it (none)
//   "localPool": the load call asks the local pool for 16 bytes; the answer is "localBlock" (false)
//   "crashInLoad": the load call writes to address 0 (false)
//   "leaveDirectionFlagSet": the listener returns with the direction flag set (false)
// RegisterListener's answer is also kept as all 32 bits of EAX ("registrationWords"), and the
// first message asks GetPluginInfo again ("infoAfterLoad"), once every plugin is loaded.
// Seen answers everything it saw, and "attaches": how often DllMain ran in this process (an
// environment variable all copies share), so a record read that ran the DLL would show.

#include <windows.h>

#include "Probe.h"
#include "ExtenderFacts.h"
#include "ProbeSettings.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using json = probe::json;

    using probe::extender::LoadInterface;
    using probe::extender::Message;
    using probe::extender::MessagingInterface;
    using probe::extender::Record;
    using probe::extender::TrampolineInterface;
    using Listener = probe::extender::Listener;

    struct PluginInfo
    {
        std::uint32_t infoVersion;
        const char* name;
        std::uint32_t version;
    };

    const LoadInterface* g_load = nullptr;
    const MessagingInterface* g_messaging = nullptr;
    const TrampolineInterface* g_trampoline = nullptr;
    std::uint32_t g_handle = 0;
    json g_settings = json::object();
    json g_seen = { { "messages", json::array() }, { "registrations", json::array() },
        { "registrationWords", json::array() } };

    json Settings() { return probe::settings(reinterpret_cast<const void*>(&Settings)); }

    json Info(const char* a_name)
    {
        const auto* info = static_cast<const PluginInfo*>(g_load->GetPluginInfo(a_name));
        if (info == nullptr) {
            return nullptr;
        }
        return { { "infoVersion", info->infoVersion }, { "name", info->name ? json(info->name) : json(nullptr) },
            { "version", info->version } };
    }

    // Asks the branch pool for blocks of a_sizes; the first block of all may be written below.
    void Allocate(const char* a_setting)
    {
        for (const auto size : g_settings.value(a_setting, std::vector<std::uint64_t>{})) {
            const auto block = reinterpret_cast<std::uintptr_t>(g_trampoline->AllocateFromBranchPool(g_handle, size));
            g_seen["blocks"].push_back(block);
            if (g_seen["blocks"].size() == 1 && g_settings.value("writeBelowBlock", false)) {
                *reinterpret_cast<std::uint8_t*>(block - 1) ^= 0xFF;
            }
            if (g_seen["blocks"].size() == 1 && g_settings.contains("callBelowBlock")) {
                // Wrong on purpose: the code below the block is not this plugin's.
                reinterpret_cast<void (*)()>(block - g_settings["callBelowBlock"].get<std::uintptr_t>())();
            }
        }
    }

    void OnMessage(Message* a_message)
    {
        json seen{ { "type", a_message->type }, { "sender", a_message->sender },
            { "dataLength", a_message->dataLength } };
        if (a_message->data != nullptr && (a_message->type == 6 || a_message->type == 7)) {
            seen["text"] = std::string(static_cast<const char*>(a_message->data), a_message->dataLength);
        } else {
            seen["data"] = reinterpret_cast<std::uintptr_t>(a_message->data);
        }
        if (g_seen["messages"].empty() && g_load != nullptr) {
            g_seen["infoAfterLoad"] = Info("pluginprobe");
        }
        g_seen["messages"].push_back(seen);
        if (a_message->type == 0 && g_messaging != nullptr) {
            g_seen["lateRegistrations"] = json::array();
            for (const auto& sender : g_settings.value("lateSenders", std::vector<std::string>{})) {
                g_seen["lateRegistrations"].push_back(
                    g_messaging->RegisterListener(g_handle, sender.c_str(), &OnMessage));
            }
        }
        if (a_message->type == 2 && g_trampoline != nullptr) {
            Allocate("dataLoadAllocations");
        }
        if (g_settings.value("handleAfterLoad", false) && g_load != nullptr) {
            g_seen["handleAfterLoad"] = g_load->GetPluginHandle();
        }
        if (g_settings.value("leaveDirectionFlagSet", false)) {
            asm volatile("std");  // wrong on purpose, last thing before returning
        }
    }
}

extern "C" __declspec(dllexport) constinit const Record SFSEPlugin_Version = {
    1,
    0x01000000,
    "PluginProbe",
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
    g_load = a_load;
    g_settings = Settings();
    g_handle = a_load->GetPluginHandle();
    g_seen["load"] = { { "extenderVersion", a_load->words[0] }, { "runtimeVersion", a_load->words[1] },
        { "interfaceVersion", a_load->words[2] }, { "handle", g_handle }, { "info", Info("pluginprobe") },
        { "noSuchPlugin", Info("NoSuchPlugin") } };
    const auto* messaging = static_cast<const MessagingInterface*>(a_load->QueryInterface(1));
    g_messaging = messaging;
    for (const auto& sender : g_settings.value("senders", json::array({ "SFSE" }))) {
        const std::string name = sender.is_string() ? sender.get<std::string>() : "";
        const auto handle = g_settings.value("foreignHandle", g_handle);
        // Read as 32 bits on purpose: only AL is the answer.
        const auto wide = reinterpret_cast<std::uint32_t (*)(std::uint32_t, const char*, Listener)>(
            reinterpret_cast<void*>(messaging->RegisterListener));
        const auto word = wide(handle, sender.is_string() ? name.c_str() : nullptr, &OnMessage);
        g_seen["registrations"].push_back((word & 0xFF) != 0);
        g_seen["registrationWords"].push_back(word);
    }
    g_trampoline = static_cast<const TrampolineInterface*>(a_load->QueryInterface(2));
    g_seen["blocks"] = json::array();
    Allocate("allocations");
    if (g_settings.value("localPool", false)) {
        g_seen["localBlock"] = reinterpret_cast<std::uintptr_t>(g_trampoline->AllocateFromLocalPool(g_handle, 16));
    }
    if (g_settings.value("crashInLoad", false)) {
        *static_cast<volatile std::uint8_t*>(nullptr) = 1;  // wrong on purpose
    }
    return g_settings.value("answer", true);
}

namespace
{
    constexpr const wchar_t* kAttachCounter = L"PLUGIN_PROBE_ATTACHES";

    int Attaches()
    {
        wchar_t text[16]{};
        return ::GetEnvironmentVariableW(kAttachCounter, text, 16) > 0 ? std::stoi(text) : 0;
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD a_reason, LPVOID)
{
    if (a_reason == DLL_PROCESS_ATTACH) {
        ::SetEnvironmentVariableW(kAttachCounter, std::to_wstring(Attaches() + 1).c_str());
    }
    return TRUE;
}

PROBE Seen(const char*)
{
    g_seen["attaches"] = Attaches();
    return probe::answer(g_seen);
}
