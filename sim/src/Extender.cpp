#include "Extender.h"

#include "BranchPool.h"
#include "FailedMemory.h"
#include "FlushRecord.h"
#include "GameEntry.h"
#include "GuardedCall.h"
#include "HookBytes.h"
#include "ImageExports.h"
#include "LockedSites.h"
#include "ModuleOf.h"
#include "Observer.h"
#include "Text.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace sim
{
    namespace
    {
        constexpr std::uint32_t kInterfaceVersion = 1;
        constexpr std::uint32_t kPluginInfoVersion = 1;
        // Windows marks a module handle of LOAD_LIBRARY_AS_IMAGE_RESOURCE in its low bits.
        constexpr std::uintptr_t kHandleFlagBits = 0x3;
        constexpr std::size_t kHeaderBytes = 0x1000;

        Extender* g_extender = nullptr;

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
            const auto folder =
                std::filesystem::path(profile) / "Documents" / "My Games" / "Starfield" / "SFSE" / "Logs";
            std::filesystem::create_directories(folder);
            const auto path = folder / Widen(a_displayName + ".log");
            if (::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr) == INVALID_HANDLE_VALUE) {
                throw ScenarioError(
                    fmt::format("holdLog: {} cannot be opened (error {})", Narrow(path.wstring()), ::GetLastError()));
            }
        }

        std::int64_t Nanoseconds()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }

        const std::uint8_t* MappedBase(HMODULE a_mapped)
        {
            return reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(a_mapped) & ~kHandleFlagBits);
        }

        // Wine maps no image of another machine as an image resource (Windows does): the
        // machine is then read from the headers at the start of the file, laid out there as in
        // an image. Empty when that shows nothing to refuse.
        std::string MachineRefusal(const std::wstring& a_path)
        {
            std::ifstream file{ std::filesystem::path(a_path), std::ios::binary };
            std::vector<std::uint8_t> headers(kHeaderBytes);
            file.read(reinterpret_cast<char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
            headers.resize(static_cast<std::size_t>(file.gcount()));
            const auto machine = ImageMachine(headers);
            return !machine ? kNotAnImage : *machine != kMachineAmd64 ? WrongMachineText(*machine) : std::string{};
        }

        struct RecordRead
        {
            std::array<std::uint8_t, record::kSize> bytes{};
            std::string refusal;  // empty: bytes hold the record
        };

        // The version record, read from the file mapped as an image resource: the system lays
        // out its sections but neither relocates it nor runs its DllMain.
        RecordRead ReadRecord(const std::wstring& a_path)
        {
            RecordRead read;
            HMODULE mapped = ::LoadLibraryExW(a_path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
            if (mapped == nullptr) {
                const auto error = ::GetLastError();
                read.refusal = error == ERROR_BAD_EXE_FORMAT ? MachineRefusal(a_path) : "";
                if (read.refusal.empty()) {
                    read.refusal = fmt::format("the library cannot be loaded (error {})", error);
                }
                return read;
            }
            const auto* base = MappedBase(mapped);
            const auto size = MappedImageSize({ base, kHeaderBytes });
            const auto found = size ? FindExport({ base, *size }, "SFSEPlugin_Version") : std::nullopt;
            if (!found) {
                read.refusal = kNotAnImage;
            } else if (found->machine != kMachineAmd64) {
                read.refusal = WrongMachineText(found->machine);
            } else if (!found->rva || *found->rva > *size || *size - *found->rva < record::kSize) {
                read.refusal = kNoVersionData;
            } else {
                std::memcpy(read.bytes.data(), base + *found->rva, record::kSize);
            }
            ::FreeLibrary(mapped);
            return read;
        }

        // The extender's own hooks take this much of the branch pool before any plugin asks (as
        // 0.2.16's do), so the first plugin's block is not 8-aligned.
        constexpr std::size_t kOwnStubBytes = 66;

        // What the extender's own stubs jump to: never run in a scenario.
        void OwnHookTarget() { World::Current().Fault("an extender hook stub in the branch pool was run"); }

        std::string FileName(const std::wstring& a_path)
        {
            return Narrow(std::filesystem::path(a_path).filename().wstring());
        }

        template <Returns R, auto F>
        auto Through(const char* a_name)
        {
            return reinterpret_cast<decltype(F)>(EnterThrough(Entry<R, F>(a_name)));
        }
    }

    // One DLL of the scan: its observation, its record and, once it passed, its handle.
    struct Extender::Candidate
    {
        std::wstring path;
        json observed;
        std::array<std::uint8_t, record::kSize> record{};
        bool named{ false };
        std::uint32_t handle{ 0 };
    };

    Extender::Extender(const json& a_desc, Observer& a_observer, BranchPool& a_pool, const GameVersion& a_running) :
        _observer(a_observer), _pool(a_pool), _running(a_running)
    {
        g_extender = this;
        const auto versionText =
            Get<std::string>(a_desc, "version", PackedVersionText(DefaultExtenderVersion(a_running)));
        const auto parsed = ParseVersion(versionText);
        if (!parsed) {
            throw ScenarioError("extender.version: " + versionText + " is no version A.B.C.D");
        }
        _version = parsed->Packed();
        _nullLoadInterface = Get<bool>(a_desc, "nullLoadInterface", false);
        _refuseListener = Get<bool>(a_desc, "refuseListener", false);
        _noMessaging = Get<bool>(a_desc, "noMessaging", false);
        _noTrampoline = Get<bool>(a_desc, "noTrampoline", false);
        _nullBlock = Get<bool>(a_desc, "nullBlock", false);
        _lockedSites = Get<bool>(a_desc, "lockedSites", false);
        _loadGameMessages = Get<bool>(a_desc, "loadGameMessages", false);
        const json failMemory = Get<json>(a_desc, "failMemory", json::object());
        _failedReservations = static_cast<int>(GetU64(failMemory, "reservations", 0));
        _failedQueries = static_cast<int>(GetU64(failMemory, "queries", 0));
        _holdLog = Get<bool>(a_desc, "holdLog", false);
        const json versions = Get<json>(a_desc, "versions", json::object());
        const auto version = [&](const char* a_name, std::uint32_t a_default) {
            return static_cast<std::uint32_t>(GetU64(versions, a_name, a_default));
        };

        // Every call from a plugin into the extender goes through the game's thunk: the extender
        // is MSVC code like the game.
        _load.extenderVersion = _version;
        _load.runtimeVersion = _running.Packed();
        _load.interfaceVersion = kInterfaceVersion;
        _load.QueryInterface = Through<Returns::qword, &Query>("the extender's QueryInterface");
        _load.GetPluginHandle = Through<Returns::dword, &PluginHandle>("the extender's GetPluginHandle");
        _load.GetPluginInfo = Through<Returns::qword, &PluginInfo>("the extender's GetPluginInfo");
        _messaging.version = version("messaging", 1);
        _messaging.RegisterListener = Through<Returns::byte, &RegisterListener>("the extender's RegisterListener");
        _messaging.Dispatch = Through<Returns::byte, &DispatchFromPlugin>("the extender's Dispatch");
        _trampoline.version = version("trampoline", 1);
        _trampoline.AllocateFromBranchPool =
            Through<Returns::qword, &AllocateBranch>("the extender's AllocateFromBranchPool");
        _trampoline.AllocateFromLocalPool =
            Through<Returns::qword, &AllocateLocal>("the extender's AllocateFromLocalPool");
        _menu.version = version("menu", 2);
        _task.version = version("task", 1);

        // The extender's own hooks come first in the branch pool.
        auto* own = static_cast<std::uint8_t*>(_pool.Allocate(kOwnStubBytes));
        if (own == nullptr) {
            throw ScenarioError(
                fmt::format("branchPoolSize: the extender's own hooks need {} bytes of the pool", kOwnStubBytes));
        }
        for (std::size_t at = 0; at < kOwnStubBytes; at += sizeof(SiteStub)) {
            const auto stub = MakeStub(reinterpret_cast<std::uintptr_t>(&OwnHookTarget));
            std::memcpy(own + at, &stub, std::min(sizeof(stub), kOwnStubBytes - at));
        }
        _ownStubs.assign(own, own + kOwnStubBytes);
        (void)TakeLog();
    }

    Extender::~Extender() { g_extender = nullptr; }

    void Extender::CheckOwnStubs() const
    {
        const auto* own = static_cast<const std::uint8_t*>(_pool.Base());
        if (!std::equal(_ownStubs.begin(), _ownStubs.end(), own)) {
            World::Current().Fault(
                fmt::format("the extender's own hook stubs in the branch pool ({} to {}) were overwritten",
                    Hex(reinterpret_cast<std::uintptr_t>(own)),
                    Hex(reinterpret_cast<std::uintptr_t>(own) + _ownStubs.size() - 1)));
        }
    }

    void Extender::Refuse(json& a_plugin, const std::wstring& a_path, const std::string& a_reason)
    {
        a_plugin["refusal"] = a_reason;
        _observer.Write("plugin", a_plugin);
        std::fprintf(stderr, "plugin %s refused: %s\n", Narrow(a_path).c_str(), a_reason.c_str());
        _refusals.push_back({ FileName(a_path), a_reason });
    }

    bool Extender::Read(Candidate& a_candidate)
    {
        auto& plugin = a_candidate.observed;
        plugin = { { "file", Narrow(a_candidate.path) }, { "loaded", false } };
        plugin["privateBytesBefore"] = PrivateBytes();
        auto read = ReadRecord(a_candidate.path);
        if (!read.refusal.empty()) {
            Refuse(plugin, a_candidate.path, read.refusal);
            return false;
        }
        read.bytes[offsetof(record::Layout, name) + record::kTextSize - 1] = 0;
        a_candidate.record = read.bytes;
        plugin["record"] = DescribeRecord(read.bytes);
        const LoaderContext context{ _running, _version,
            std::filesystem::exists(
                std::filesystem::path("Data") / "SFSE" / "Plugins" / AddressLibraryCheckName(_running)) };
        if (const auto refusal = CheckPluginRecord(read.bytes, context); !refusal.empty()) {
            Refuse(plugin, a_candidate.path, refusal);
            return false;
        }
        return true;
    }

    void Extender::LoadPlugins(const std::filesystem::path& a_folder, const std::wstring& a_named)
    {
        const auto privateBytesBefore = PrivateBytes();
        // The folder in directory order, as FindFirstFile lists it.
        std::vector<Candidate> candidates;
        WIN32_FIND_DATAW found{};
        const auto pattern = (a_folder / L"*.dll").wstring();
        if (HANDLE search = ::FindFirstFileW(pattern.c_str(), &found); search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    const auto path = (a_folder / found.cFileName).wstring();
                    candidates.push_back(
                        { path, {}, {}, EqualsIgnoringCase(Narrow(found.cFileName), Narrow(a_named)) });
                }
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }

        // Every record first; handles in scan order before anything is loaded.
        std::vector<Candidate*> passed;
        for (auto& candidate : candidates) {
            if (Read(candidate)) {
                candidate.handle = static_cast<std::uint32_t>(passed.size() + 1);
                const auto name = candidate.observed["record"]["name"].get<std::string>();
                _plugins.push_back({ candidate.handle, name, record::FieldsOf(candidate.record).pluginVersion, {} });
                passed.push_back(&candidate);
            }
        }
        for (auto* candidate : passed) {
            Load(*candidate);
        }

        // The records are filled once every load call is over.
        for (auto& plugin : _plugins) {
            plugin.info = { kPluginInfoVersion, plugin.name.c_str(), plugin.version };
        }
        _infoFilled = true;

        _observer.Write("begin", { { "step", "postLoad" } });
        json observed = TakeLog();
        json messages = json::array();
        for (const auto type : { message::kPostLoad, message::kPostPostLoad }) {
            messages.push_back(Dispatch(type, "SFSE", nullptr, 0));
        }
        observed.update(World::Current().TakeCallLog());
        observed["messages"] = std::move(messages);
        observed["privateBytesBefore"] = privateBytesBefore;
        _observer.Write("postLoad", observed);
    }

    void Extender::Load(Candidate& a_candidate)
    {
        auto& plugin = a_candidate.observed;
        const auto& path = a_candidate.path;
        const auto handle = a_candidate.handle;
        const auto takeOut = [&](const std::string& a_reason) {
            std::erase_if(_plugins, [&](const LoadedPlugin& a_plugin) { return a_plugin.handle == handle; });
            _refusals.push_back({ FileName(path), a_reason });
        };

        const auto loadLibraryStart = Nanoseconds();
        HMODULE module = ::LoadLibraryW(path.c_str());
        plugin["loadLibraryNs"] = Nanoseconds() - loadLibraryStart;
        if (module == nullptr) {
            const auto reason = fmt::format("the library cannot be loaded (error {})", ::GetLastError());
            plugin["refusal"] = reason;
            _observer.Write("plugin", plugin);
            return takeOut(reason);
        }
        const auto load = reinterpret_cast<bool (*)(const HostLoadInterface*)>(
            reinterpret_cast<void*>(::GetProcAddress(module, "SFSEPlugin_Load")));
        if (load == nullptr) {
            ::FreeLibrary(module);
            plugin["refusal"] = kNoLoadEntry;
            _observer.Write("plugin", plugin);
            return takeOut(kNoLoadEntry);
        }

        if (a_candidate.named) {
            RecordFlushes(module);  // a plugin that imports no FlushInstructionCache flushes nothing
            if (_holdLog) {
                HoldLogFile(plugin["record"]["name"].get<std::string>());
            }
            if (_lockedSites && !LockMenuModelSites(module)) {
                throw ScenarioError("lockedSites: the plugin imports no VirtualProtect");
            }
            if ((_failedReservations > 0 || _failedQueries > 0) &&
                !FailMemoryRequests(module, _failedReservations, _failedQueries)) {
                throw ScenarioError("failMemory: the plugin imports no VirtualAlloc or no VirtualQuery");
            }
        }
        plugin["loaded"] = true;
        plugin["handle"] = handle;
        _observer.Write("plugin", plugin);
        _observer.Write("begin", { { "step", "load" }, { "file", plugin["file"] } });

        _loading = handle;
        const bool nullInterface = a_candidate.named && _nullLoadInterface;
        const auto loadStart = Nanoseconds();
        const bool result =
            static_cast<std::uint8_t>(CallPlugin("the load entry SFSEPlugin_Load", reinterpret_cast<const void*>(load),
                { { reinterpret_cast<std::uintptr_t>(nullInterface ? nullptr : &_load) } })) != 0;
        const auto loadNs = Nanoseconds() - loadStart;
        _loading = 0;
        auto observed = TakeLog();
        observed["file"] = plugin["file"];
        observed["handle"] = handle;
        observed["result"] = result;
        observed["elapsedNs"] = loadNs;
        if (result) {
            ++_kept;
        } else {
            // Unloaded and taken out of the list; the listeners it registered stay (as the real
            // extender leaves them).
            ::FreeLibrary(module);
            observed["unloaded"] = ::GetModuleHandleW(path.c_str()) == nullptr;
            takeOut(kLoadAnsweredFalse);
        }
        observed.update(World::Current().TakeCallLog());
        _observer.Write("load", observed);
    }

    void Extender::ReportRefusals()
    {
        if (!_refusals.empty()) {
            ::MessageBoxW(nullptr, Widen(RefusalBoxText(_refusals)).c_str(), Widen(kRefusalCaption).c_str(),
                MB_OK | MB_ICONWARNING);
        }
    }

    json Extender::Dispatch(
        std::uint32_t a_type, const std::string& a_sender, const void* a_data, std::uint32_t a_length)
    {
        HostMessage message{ a_sender.c_str(), a_type, a_length, a_data };
        const auto start = Nanoseconds();
        int reached = 0;
        for (const auto& listener : std::vector<Listener>(_listeners)) {
            if (!EqualsIgnoringCase(listener.sender, a_sender)) {
                continue;
            }
            // A listener of a plugin that was unloaded after its load answered false: the real
            // extender would call into the freed module.
            if (!ModuleOf(reinterpret_cast<const void*>(listener.function))) {
                World::Current().Fault(fmt::format("message {}: the listener {} of plugin handle {} lies in no loaded "
                                                   "module (its plugin was unloaded)",
                    a_type, Hex(reinterpret_cast<std::uintptr_t>(listener.function)), listener.handle));
                continue;
            }
            (void)CallPlugin("the messaging listener", reinterpret_cast<const void*>(listener.function),
                { { reinterpret_cast<std::uintptr_t>(&message) } });
            ++reached;
        }
        return { { "type", a_type }, { "sender", a_sender }, { "dataLength", a_length }, { "listeners", reached },
            { "elapsedNs", Nanoseconds() - start }, { "privateBytes", PrivateBytes() } };
    }

    json Extender::TakeLog()
    {
        json log = std::move(_log);
        _log = { { "queries", json::array() }, { "registrations", json::array() }, { "allocations", json::array() } };
        return log;
    }

    void Extender::CheckHandle(std::uint32_t a_handle, const char* a_operation) const
    {
        const bool listed = std::any_of(_plugins.begin(), _plugins.end(),
            [&](const LoadedPlugin& a_plugin) { return a_plugin.handle == a_handle; });
        if (!listed) {
            std::vector<std::uint32_t> handles;
            for (const auto& plugin : _plugins) {
                handles.push_back(plugin.handle);
            }
            World::Current().Fault(fmt::format("{}: plugin handle {} is no loaded plugin's ({})", a_operation, a_handle,
                handles.empty() ? std::string("none") : fmt::format("{}", fmt::join(handles, ", "))));
        }
    }

    const std::string* Extender::SenderName(const std::string& a_name) const
    {
        static const std::string extender = "SFSE";
        if (EqualsIgnoringCase(a_name, extender)) {
            return &extender;
        }
        for (const auto& plugin : _plugins) {
            if (EqualsIgnoringCase(plugin.name, a_name)) {
                return &plugin.name;
            }
        }
        return nullptr;
    }

    void* Extender::Query(std::uint32_t a_id)
    {
        auto& self = *g_extender;
        self._log["queries"].push_back(a_id);
        switch (a_id) {
        case interface_id::kMessaging:
            return self._noMessaging ? nullptr : &self._messaging;
        case interface_id::kTrampoline:
            return self._noTrampoline ? nullptr : &self._trampoline;
        case interface_id::kMenu:
            return &self._menu;
        case interface_id::kTask:
            return &self._task;
        default:
            return nullptr;
        }
    }

    std::uint32_t Extender::PluginHandle()
    {
        auto& self = *g_extender;
        if (self._loading == 0) {
            World::Current().Fault("GetPluginHandle called outside SFSEPlugin_Load");
        }
        return self._loading;
    }

    const HostPluginInfo* Extender::PluginInfo(const char* a_name)
    {
        auto& self = *g_extender;
        if (!self._infoFilled) {
            return nullptr;
        }
        for (const auto& plugin : self._plugins) {
            if (a_name != nullptr && EqualsIgnoringCase(plugin.name, a_name)) {
                return &plugin.info;
            }
        }
        return nullptr;
    }

    bool Extender::RegisterListener(std::uint32_t a_handle, const char* a_sender, HostListener a_listener)
    {
        auto& self = *g_extender;
        self.CheckHandle(a_handle, "register listener");
        json registration{ { "handle", a_handle }, { "sender", a_sender != nullptr ? json(a_sender) : json(nullptr) } };
        const auto answer = [&](bool a_accepted, const char* a_why) {
            registration["accepted"] = a_accepted;
            if (a_why != nullptr) {
                registration["why"] = a_why;
            }
            self._log["registrations"].push_back(std::move(registration));
            return a_accepted;
        };

        // The extender counts itself and the plugins loaded so far, plus the one loading, and
        // refuses a handle beyond that count.
        const auto count = 1 + self._kept + (self._loading != 0 ? 1 : 0);
        if (a_handle > count) {
            return answer(false, "handle beyond the count of loaded plugins");
        }
        if (self._refuseListener || a_listener == nullptr) {
            return answer(false, self._refuseListener ? "refuseListener" : "null listener");
        }
        // A null sender: every plugin in the list but the caller (not the extender).
        std::vector<std::string> senders;
        if (a_sender == nullptr) {
            for (const auto& plugin : self._plugins) {
                if (plugin.handle != a_handle) {
                    senders.push_back(plugin.name);
                }
            }
            registration["senders"] = senders;
        } else if (const auto* name = self.SenderName(a_sender)) {
            senders.push_back(*name);
        } else {
            return answer(false, "no such sender");
        }
        bool repeated = false;
        for (const auto& sender : senders) {
            const bool known =
                std::any_of(self._listeners.begin(), self._listeners.end(), [&](const Listener& a_known) {
                    return a_known.handle == a_handle && EqualsIgnoringCase(a_known.sender, sender);
                });
            if (known) {
                repeated = true;
            } else {
                self._listeners.push_back({ a_handle, sender, a_listener });
            }
        }
        if (repeated) {
            registration["repeated"] = true;
        }
        return answer(true, nullptr);
    }

    bool Extender::DispatchFromPlugin(std::uint32_t a_handle, std::uint32_t, void*, std::uint32_t, const char*)
    {
        g_extender->CheckHandle(a_handle, "dispatch");
        return false;
    }

    void* Extender::AllocateBranch(std::uint32_t a_handle, std::uint64_t a_size)
    {
        auto& self = *g_extender;
        self.CheckHandle(a_handle, "branch pool allocation");
        if (self._nullBlock) {
            self._log["allocations"].push_back({ { "handle", a_handle }, { "size", a_size }, { "granted", false } });
            return nullptr;
        }
        void* block = self._pool.Allocate(a_size);
        if (block == nullptr) {
            // The extender never answers null: a used-up pool stops the game on an illegal
            // instruction, which the crash report records.
            World::Current().Fault(fmt::format("the branch pool is used up: {} bytes asked for", a_size));
            __builtin_trap();
        }
        const auto offset =
            static_cast<const std::uint8_t*>(block) - static_cast<const std::uint8_t*>(self._pool.Base());
        self._log["allocations"].push_back(
            { { "handle", a_handle }, { "size", a_size }, { "granted", true }, { "offset", offset } });
        return block;
    }

    void* Extender::AllocateLocal(std::uint32_t a_handle, std::uint64_t)
    {
        g_extender->CheckHandle(a_handle, "local pool allocation");
        World::Current().Fault("the plugin asked for the local pool, which it does not use");
        return nullptr;
    }
}
