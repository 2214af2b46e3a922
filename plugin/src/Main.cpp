// The exports, the load call and the post-data-load start-up.

#include "ErrorExit.h"
#include "GameStaticForms.h"
#include "Hooks.h"
#include "IniAccess.h"
#include "LoadGameSink.h"
#include "PluginLog.h"
#include "PluginLogText.h"
#include "RE/Ops.h"
#include "REL/ID.h"
#include "SFSE/API.h"
#include "SFSE/Interfaces.h"
#include "SFSE/Logger.h"
#include "SFSE/Trampoline.h"
#include "StartUp.h"
#include "VersionRecord.h"

#include <windows.h>

#include <atomic>

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

namespace
{
    constexpr std::size_t kTrampolineSize = 256;

    // The script extender's block when it gives one, else a block of the trampoline's own.
    void PrepareTrampoline()
    {
        auto& trampoline = SFSE::GetDefaultTrampoline();
        if (const auto* intfc = SFSE::GetTrampolineInterface(); intfc != nullptr) {
            if (void* block = intfc->AllocateFromBranchPool(kTrampolineSize); block != nullptr) {
                trampoline.attach(block, kTrampolineSize);
                return;
            }
        }
        trampoline.create(kTrampolineSize);
    }

    void HandleOnPostDataLoad(SFSE::MessagingInterface::Message* a_msg) noexcept
    {
        if (a_msg == nullptr || a_msg->type != SFSE::MessagingInterface::Message::kPostDataLoad) {
            return;
        }
        LOG_INFO("kPostDataLoad");

        // The start-up runs once: a repeated message would read the hooks back as the game's own
        // callees (each hook then calling itself) and give the trampoline a second block.
        static std::atomic_flag startedUp = ATOMIC_FLAG_INIT;
        if (startedUp.test_and_set()) {
            LOG_INFO("exiting | start-up already done");
            return;
        }

        // Stage by stage in the order of kStartUp, here in this function so that its lines keep
        // its name in the log.
        using enum Brevanth::StartUpStage;
        for (const auto stage : Brevanth::kStartUp) {
            switch (stage) {
            case identifiers:
                // Every identifier the plugin will use, resolved and checked now: a missing or damaged
                // one stops the game here, not at the first container menu hours into play.
                for (const auto& resolved : RE::Ops::kResolved) {
                    if (const auto found = REL::ID{ resolved.id }.resolve(resolved.kind); !found) {
                        SFSE::fatal_error(REL::fault_text(found));
                    }
                }
                break;
            case static_forms:
                if (!LoadStaticVariables()) {
                    LOG_ERROR("static variables couldn't be loaded; shutting down");
                    ShowErrorAndExit(LogText::kStaticFormsBox);
                }
                break;
            case settings:
                ReloadSettings();
                break;
            case load_game_sink:
                RegisterLoadGameSink();
                break;
            case call_sites:
                // A site the hooks cannot be written over (the game's code differs, or another mod
                // jumps there) leaves the game alone, and it goes on.
                if (const auto box = Brevanth::CheckHookSites()) {
                    ShowMessage(*box);
                    return;
                }
                break;
            case trampoline:
                PrepareTrampoline();
                break;
            case hooks:
                Brevanth::InstallHooks();
                break;
            }
        }
    }
}

// Called by the script extender, so no exception may leave it.
extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const SFSE::LoadInterface* a_sfse) noexcept
{
    SFSE::Init(a_sfse);

    if (::GetModuleHandleA(nullptr) == nullptr) {
        LOG_ERROR("Starfield.exe handle couldn't be acquired, shutting down");
        return false;
    }

    if (const auto* messaging = SFSE::GetMessagingInterface(); messaging != nullptr) {
        messaging->RegisterListener("SFSE", HandleOnPostDataLoad);
    } else {
        SFSE::log::error("messaging interface is null; no start-up will follow");
    }
    return true;
}
