#include "Extender.h"

#include "BranchPool.h"
#include "GameOps.h"
#include "FailedMemory.h"
#include "LockedSites.h"
#include "Observer.h"
#include "PluginRecord.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>

namespace sim
{
    namespace
    {
        constexpr std::uint32_t kPluginHandle = 7;
        Extender* g_extender = nullptr;

        void CheckHandle(std::uint32_t a_handle, const char* a_operation)
        {
            if (a_handle != kPluginHandle) {
                World::Current().Fault(fmt::format("{}: plugin handle {} is not the plugin's ({})", a_operation, a_handle, kPluginHandle));
            }
        }

        // For the benchmarks: the process's private memory (its commit charge, which Windows reports
        // as PagefileUsage as well as PrivateUsage; Wine fills only the first), and a steady clock.
        std::uint64_t PrivateBytes()
        {
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof(counters);
            ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
            return counters.PagefileUsage;
        }

        // Another program holds the plugin's log file open and shares it with no one, to the end
        // of the process: the plugin cannot open it.
        void HoldLogFile(const std::string& a_displayName)
        {
            wchar_t profile[MAX_PATH]{};
            if (::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH) == 0) {
                throw ScenarioError("holdLog: the user has no profile folder");
            }
            const auto folder = std::filesystem::path(profile) / "Documents" / "My Games" / "Starfield" / "SFSE" / "Logs";
            std::filesystem::create_directories(folder);
            const auto path = folder / Widen(a_displayName + ".log");
            if (::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr) ==
                INVALID_HANDLE_VALUE) {
                throw ScenarioError(fmt::format("holdLog: {} cannot be opened (error {})", Narrow(path.wstring()), ::GetLastError()));
            }
        }

        std::int64_t Nanoseconds()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }
    }

    Extender::Extender(const json& a_desc, Observer& a_observer, BranchPool& a_pool) :
        _observer(a_observer),
        _pool(a_pool)
    {
        g_extender = this;
        _nullLoadInterface = Get<bool>(a_desc, "nullLoadInterface", false);
        _refuseListener = Get<bool>(a_desc, "refuseListener", false);
        _noMessaging = Get<bool>(a_desc, "noMessaging", false);
        _noTrampoline = Get<bool>(a_desc, "noTrampoline", false);
        _nullBlock = Get<bool>(a_desc, "nullBlock", false);
        _lockedSites = Get<bool>(a_desc, "lockedSites", false);
        const json failMemory = Get<json>(a_desc, "failMemory", json::object());
        _failedReservations = static_cast<int>(GetU64(failMemory, "reservations", 0));
        _failedQueries = static_cast<int>(GetU64(failMemory, "queries", 0));
        _holdLog = Get<bool>(a_desc, "holdLog", false);
        const json versions = Get<json>(a_desc, "versions", json::object());
        const auto version = [&](const char* a_name, std::uint32_t a_default) {
            return static_cast<std::uint32_t>(GetU64(versions, a_name, a_default));
        };

        _load.extenderVersion = 0x000200D0;
        _load.runtimeVersion = kGameVersion.pack();
        _load.QueryInterface = &Query;
        _load.GetPluginHandle = &PluginHandle;
        _load.GetReleaseIndex = &ReleaseIndex;
        _messaging.version = version("messaging", 1);
        _messaging.RegisterListener = &RegisterListener;
        _messaging.Dispatch = &DispatchFromPlugin;
        _trampoline.version = version("trampoline", 1);
        _trampoline.AllocateFromBranchPool = &AllocateBranch;
        _trampoline.AllocateFromLocalPool = &AllocateLocal;
        _menu.version = version("menu", 2);
        _task.version = version("task", 1);
        (void)TakeLog();
    }

    Extender::~Extender()
    {
        g_extender = nullptr;
    }

    void Extender::LoadPlugin(const std::wstring& a_path)
    {
        json plugin{ { "file", Narrow(a_path) }, { "loaded", false } };
        const auto refuse = [&](const std::string& a_reason) {
            plugin["refusal"] = a_reason;
            _observer.Write("plugin", plugin);
            std::fprintf(stderr, "plugin %s refused: %s\n", Narrow(a_path).c_str(), a_reason.c_str());
        };

        plugin["privateBytesBefore"] = PrivateBytes();
        const auto loadLibraryStart = Nanoseconds();
        HMODULE module = ::LoadLibraryW(a_path.c_str());
        plugin["loadLibraryNs"] = Nanoseconds() - loadLibraryStart;
        if (module == nullptr) {
            return refuse(fmt::format("the library cannot be loaded (error {})", ::GetLastError()));
        }
        const auto* record = reinterpret_cast<const std::uint8_t*>(::GetProcAddress(module, "SFSEPlugin_Version"));
        const auto load = reinterpret_cast<bool (*)(const HostLoadInterface*)>(reinterpret_cast<void*>(::GetProcAddress(module, "SFSEPlugin_Load")));
        if (record == nullptr || load == nullptr) {
            ::FreeLibrary(module);
            return refuse("the library does not export SFSEPlugin_Version and SFSEPlugin_Load");
        }
        const auto check = CheckPluginRecord(std::span<const std::uint8_t, kPluginRecordSize>(record, kPluginRecordSize), kGameVersion);
        plugin["record"] = check.record;
        if (!check.refusal.empty()) {
            ::FreeLibrary(module);
            return refuse(check.refusal);
        }

        if (_holdLog) {
            HoldLogFile(check.record.value("displayName", ""));
        }
        if (_lockedSites && !LockMenuModelSites(module)) {
            throw ScenarioError("lockedSites: the plugin imports no VirtualProtect");
        }
        if ((_failedReservations > 0 || _failedQueries > 0) && !FailMemoryRequests(module, _failedReservations, _failedQueries)) {
            throw ScenarioError("failMemory: the plugin imports no VirtualAlloc or no VirtualQuery");
        }
        plugin["loaded"] = true;
        _observer.Write("plugin", plugin);
        _observer.Write("begin", { { "step", "load" } });
        const auto loadStart = Nanoseconds();
        const bool result = load(_nullLoadInterface ? nullptr : &_load);
        const auto loadNs = Nanoseconds() - loadStart;
        auto observed = TakeLog();
        observed["result"] = result;
        observed["elapsedNs"] = loadNs;
        observed.update(World::Current().TakeCallLog());
        _observer.Write("load", observed);
    }

    json Extender::Dispatch(std::uint32_t a_type, const std::string& a_sender)
    {
        HostMessage message{ a_sender.c_str(), a_type, 0, nullptr };
        const auto start = Nanoseconds();
        int reached = 0;
        for (const auto& listener : std::vector<Listener>(_listeners)) {
            if (listener.sender.empty() || listener.sender == a_sender) {
                listener.function(&message);
                ++reached;
            }
        }
        return { { "type", a_type }, { "sender", a_sender }, { "listeners", reached }, { "elapsedNs", Nanoseconds() - start },
            { "privateBytes", PrivateBytes() } };
    }

    json Extender::TakeLog()
    {
        json log = std::move(_log);
        _log = { { "queries", json::array() }, { "registrations", json::array() }, { "allocations", json::array() } };
        return log;
    }

    void* Extender::Query(std::uint32_t a_id)
    {
        auto& self = *g_extender;
        self._log["queries"].push_back(a_id);
        switch (a_id) {
        case 1:
            return self._noMessaging ? nullptr : &self._messaging;
        case 2:
            return self._noTrampoline ? nullptr : &self._trampoline;
        case 3:
            return &self._menu;
        case 4:
            return &self._task;
        default:
            return nullptr;
        }
    }

    std::uint32_t Extender::PluginHandle()
    {
        return kPluginHandle;
    }

    std::uint32_t Extender::ReleaseIndex()
    {
        return 0;
    }

    bool Extender::RegisterListener(std::uint32_t a_handle, const char* a_sender, HostListener a_listener)
    {
        auto& self = *g_extender;
        CheckHandle(a_handle, "register listener");
        const bool accepted = !self._refuseListener && a_listener != nullptr;
        self._log["registrations"].push_back({ { "sender", a_sender != nullptr ? json(a_sender) : json(nullptr) }, { "accepted", accepted } });
        if (accepted) {
            self._listeners.push_back({ a_sender != nullptr ? a_sender : "", a_listener });
        }
        return accepted;
    }

    bool Extender::DispatchFromPlugin(std::uint32_t a_handle, std::uint32_t, void*, std::uint32_t, const char*)
    {
        CheckHandle(a_handle, "dispatch");
        return false;
    }

    void* Extender::AllocateBranch(std::uint32_t a_handle, std::uint64_t a_size)
    {
        auto& self = *g_extender;
        CheckHandle(a_handle, "branch pool allocation");
        void* block = self._nullBlock ? nullptr : self._pool.Allocate(a_size);
        self._log["allocations"].push_back({ { "size", a_size }, { "granted", block != nullptr } });
        return block;
    }

    void* Extender::AllocateLocal(std::uint32_t a_handle, std::uint64_t)
    {
        CheckHandle(a_handle, "local pool allocation");
        World::Current().Fault("the plugin asked for the local pool, which it does not use");
        return nullptr;
    }
}
