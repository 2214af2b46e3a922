// The exports, the load call and the post-data-load start-up.

#include "ErrorExit.h"
#include "GameStaticForms.h"
#include "Hooks.h"
#include "IniAccess.h"
#include "LoadGameSink.h"
#include "PluginLog.h"
#include "RE/Ops.h"
#include "REL/ID.h"
#include "SFSE/API.h"
#include "SFSE/Interfaces.h"
#include "SFSE/Logger.h"
#include "SFSE/Trampoline.h"
#include "Settings.h"
#include "StartUp.h"
#include "VersionRecord.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

namespace
{
    constexpr std::size_t kTrampolineSize = 256;

    // The script extender's block when it gives one, else a block of the trampoline's own.
    bool PrepareTrampoline()
    {
        auto& trampoline = SFSE::GetDefaultTrampoline();
        if (const auto* intfc = SFSE::GetTrampolineInterface(); intfc != nullptr) {
            if (void* block = intfc->AllocateFromBranchPool(kTrampolineSize); block != nullptr) {
                trampoline.attach(block, kTrampolineSize);
                return true;
            }
        }
        trampoline.create(kTrampolineSize);
        return true;
    }

    // Each stage answers whether the start-up goes on.

    bool ResolveIdentifiers()
    {
        // A missing or damaged identifier stops the game now, not at the first container menu hours into play.
        for (const auto& resolved : RE::Ops::kResolved) {
            if (const auto found = REL::ID{ resolved.id }.resolve(resolved.kind); !found) {
                SFSE::fatal_error(REL::fault_text(found));
            }
        }
        return true;
    }

    bool LoadForms()
    {
        if (!LoadStaticVariables()) {
            PluginLog{ LoggingOn() }(LogCatalogue::kStaticFormsFailed);
            ShowErrorAndExit(kStaticFormsBox);
        }
        return true;
    }

    bool ReadSettingsFile()
    {
        ReloadSettings();
        return true;
    }

    bool ReadSettingsAtEveryLoad()
    {
        RegisterLoadGameSink();
        return true;
    }

    // A site the hooks cannot be written over leaves the game alone, and it goes on.
    bool JudgeCallSites()
    {
        if (const auto box = Brevanth::CheckHookSites()) {
            ShowMessage(*box);
            return false;
        }
        return true;
    }

    bool WriteHooks()
    {
        Brevanth::InstallHooks();
        return true;
    }

    // Each stage's function, by the stage's place in StartUpStage.
    using Stage = Brevanth::StartUpStage;
    constexpr auto kStageRuns = [] {
        std::array<bool (*)(), Brevanth::kStartUp.size()> runs{};
        runs[static_cast<std::size_t>(Stage::identifiers)] = &ResolveIdentifiers;
        runs[static_cast<std::size_t>(Stage::static_forms)] = &LoadForms;
        runs[static_cast<std::size_t>(Stage::settings)] = &ReadSettingsFile;
        runs[static_cast<std::size_t>(Stage::load_game_sink)] = &ReadSettingsAtEveryLoad;
        runs[static_cast<std::size_t>(Stage::call_sites)] = &JudgeCallSites;
        runs[static_cast<std::size_t>(Stage::trampoline)] = &PrepareTrampoline;
        runs[static_cast<std::size_t>(Stage::hooks)] = &WriteHooks;
        return runs;
    }();
    static_assert(std::ranges::none_of(kStageRuns, [](auto a_run) { return a_run == nullptr; }),
        "every start-up stage has its function");

    void HandleOnPostDataLoad(SFSE::MessagingInterface::Message* a_msg) noexcept
    {
        if (a_msg == nullptr || a_msg->type != SFSE::MessagingInterface::Message::kPostDataLoad) {
            return;
        }
        PluginLog{ LoggingOn() }(LogCatalogue::kPostDataLoad);

        // Once only: a repeated message would read the hooks back as the game's callees (each hook calling itself) and
        // give the trampoline a second block.
        static std::atomic_flag startedUp = ATOMIC_FLAG_INIT;
        if (startedUp.test_and_set()) {
            PluginLog{ LoggingOn() }(LogCatalogue::kStartedUpAlready);
            return;
        }

        for (const auto stage : Brevanth::kStartUp) {
            if (!kStageRuns[static_cast<std::size_t>(stage)]()) {
                return;
            }
        }
    }
}

// Called by the script extender, so no exception may leave it.
extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const SFSE::LoadInterface* a_sfse) noexcept
{
    SFSE::Init(a_sfse);

    if (::GetModuleHandleA(nullptr) == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kNoGameHandle);
        return false;
    }

    if (const auto* messaging = SFSE::GetMessagingInterface(); messaging != nullptr) {
        messaging->RegisterListener("SFSE", HandleOnPostDataLoad);
    } else {
        SFSE::log::error("messaging interface is null; no start-up will follow");
    }
    return true;
}
