#include "Extender.h"

#include "BranchPool.h"
#include "FailedMemory.h"
#include "GuardedCall.h"
#include "ImageExports.h"
#include "LockedSites.h"
#include "Observer.h"
#include "Text.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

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
            return !machine ? kNotAnImage : *machine != kMachineAmd64 ? WrongMachineText(*machine)
                                                                      : std::string{};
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
    }

    Extender::Extender(const json& a_desc, Observer& a_observer, BranchPool& a_pool, const GameVersion& a_running) :
        _observer(a_observer),
        _pool(a_pool),
        _running(a_running)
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

        _load.extenderVersion = kExtenderVersion;
        _load.runtimeVersion = _running.Packed();
        _load.interfaceVersion = kInterfaceVersion;
        _load.QueryInterface = &Query;
        _load.GetPluginHandle = &PluginHandle;
        _load.GetPluginInfo = &PluginInfo;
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

    void Extender::Refuse(json& a_plugin, const std::wstring& a_path, const std::string& a_reason, bool a_listed)
    {
        a_plugin["refusal"] = a_reason;
        _observer.Write("plugin", a_plugin);
        std::fprintf(stderr, "plugin %s refused: %s\n", Narrow(a_path).c_str(), a_reason.c_str());
        if (a_listed) {
            _refusals.push_back({ Narrow(std::filesystem::path(a_path).filename().wstring()), a_reason });
        }
    }

    void Extender::LoadPlugin(const std::wstring& a_path)
    {
        json plugin{ { "file", Narrow(a_path) }, { "loaded", false } };
        plugin["privateBytesBefore"] = PrivateBytes();
        // A file that is not there is no plugin the extender would have seen: not listed.
        if (!std::filesystem::exists(std::filesystem::path(a_path))) {
            return Refuse(plugin, a_path, "the library cannot be loaded (no such file)", false);
        }

        auto record = ReadRecord(a_path);
        if (!record.refusal.empty()) {
            return Refuse(plugin, a_path, record.refusal, true);
        }
        record.bytes[offsetof(record::Layout, name) + record::kTextSize - 1] = 0;
        plugin["record"] = DescribeRecord(record.bytes);
        const LoaderContext context{ _running, kExtenderVersion,
            std::filesystem::exists(std::filesystem::path("Data") / "SFSE" / "Plugins" / AddressLibraryCheckName(_running)) };
        if (const auto refusal = CheckPluginRecord(record.bytes, context); !refusal.empty()) {
            return Refuse(plugin, a_path, refusal, true);
        }

        const auto loadLibraryStart = Nanoseconds();
        HMODULE module = ::LoadLibraryW(a_path.c_str());
        plugin["loadLibraryNs"] = Nanoseconds() - loadLibraryStart;
        if (module == nullptr) {
            return Refuse(plugin, a_path, fmt::format("the library cannot be loaded (error {})", ::GetLastError()), true);
        }
        const auto load = reinterpret_cast<bool (*)(const HostLoadInterface*)>(reinterpret_cast<void*>(::GetProcAddress(module, "SFSEPlugin_Load")));
        if (load == nullptr) {
            ::FreeLibrary(module);
            return Refuse(plugin, a_path, kNoLoadEntry, true);
        }

        const auto name = plugin["record"]["name"].get<std::string>();
        if (_holdLog) {
            HoldLogFile(name);
        }
        if (_lockedSites && !LockMenuModelSites(module)) {
            throw ScenarioError("lockedSites: the plugin imports no VirtualProtect");
        }
        if ((_failedReservations > 0 || _failedQueries > 0) && !FailMemoryRequests(module, _failedReservations, _failedQueries)) {
            throw ScenarioError("failMemory: the plugin imports no VirtualAlloc or no VirtualQuery");
        }
        const auto pluginVersion = record::FieldsOf(record.bytes).pluginVersion;
        auto& kept = _plugins.emplace_back(LoadedPlugin{ name, {} });
        kept.info = { kPluginInfoVersion, kept.name.c_str(), pluginVersion };
        const auto handle = static_cast<std::uint32_t>(_plugins.size());
        plugin["loaded"] = true;
        plugin["handle"] = handle;
        _observer.Write("plugin", plugin);
        _observer.Write("begin", { { "step", "load" } });

        _loading = handle;
        const auto loadStart = Nanoseconds();
        const bool result = static_cast<std::uint8_t>(CallPlugin("the load entry SFSEPlugin_Load", reinterpret_cast<const void*>(load),
                                { { reinterpret_cast<std::uintptr_t>(_nullLoadInterface ? nullptr : &_load) } })) != 0;
        const auto loadNs = Nanoseconds() - loadStart;
        _loading = 0;
        auto observed = TakeLog();
        observed["result"] = result;
        observed["elapsedNs"] = loadNs;
        if (!result) {
            // The extender lets go of a plugin that declined to load, and of its listeners.
            std::erase_if(_listeners, [&](const Listener& a_listener) { return a_listener.handle == handle; });
            ::FreeLibrary(module);
            observed["unloaded"] = ::GetModuleHandleW(a_path.c_str()) == nullptr;
            _refusals.push_back({ Narrow(std::filesystem::path(a_path).filename().wstring()), kLoadAnsweredFalse });
        }
        observed.update(World::Current().TakeCallLog());
        json messages = json::array();
        for (const auto type : { message::kPostLoad, message::kPostPostLoad }) {
            messages.push_back(Dispatch(type, "SFSE", nullptr, 0));
        }
        observed["messages"] = std::move(messages);
        _observer.Write("load", observed);
    }

    void Extender::ReportRefusals()
    {
        if (!_refusals.empty()) {
            ::MessageBoxW(nullptr, Widen(RefusalBoxText(_refusals)).c_str(), Widen(kRefusalCaption).c_str(), MB_OK | MB_ICONWARNING);
        }
    }

    json Extender::Dispatch(std::uint32_t a_type, const std::string& a_sender, const void* a_data, std::uint32_t a_length)
    {
        HostMessage message{ a_sender.c_str(), a_type, a_length, a_data };
        const auto start = Nanoseconds();
        int reached = 0;
        for (const auto& listener : std::vector<Listener>(_listeners)) {
            if (listener.sender.empty() || EqualsIgnoringCase(listener.sender, a_sender)) {
                (void)CallPlugin("the messaging listener", reinterpret_cast<const void*>(listener.function), { { reinterpret_cast<std::uintptr_t>(&message) } });
                ++reached;
            }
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
        if (a_handle == 0 || a_handle > _plugins.size()) {
            World::Current().Fault(fmt::format("{}: plugin handle {} is no loaded plugin's (1 to {})", a_operation, a_handle, _plugins.size()));
        }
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
        const std::string sender = a_sender != nullptr ? a_sender : "";
        const bool accepted = !self._refuseListener && a_listener != nullptr;
        json registration{ { "sender", a_sender != nullptr ? json(sender) : json(nullptr) }, { "accepted", accepted } };
        const bool repeated = std::any_of(self._listeners.begin(), self._listeners.end(), [&](const Listener& a_listener) {
            return a_listener.handle == a_handle && EqualsIgnoringCase(a_listener.sender, sender);
        });
        if (accepted && repeated) {
            registration["repeated"] = true;
        } else if (accepted) {
            self._listeners.push_back({ a_handle, sender, a_listener });
        }
        self._log["registrations"].push_back(std::move(registration));
        return accepted;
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
            self._log["allocations"].push_back({ { "size", a_size }, { "granted", false } });
            return nullptr;
        }
        void* block = self._pool.Allocate(a_size);
        if (block == nullptr) {
            // The extender never answers null: a used-up pool stops the game on an illegal
            // instruction, which the crash report records.
            World::Current().Fault(fmt::format("the branch pool is used up: {} bytes asked for", a_size));
            __builtin_trap();
        }
        self._log["allocations"].push_back({ { "size", a_size }, { "granted", true } });
        return block;
    }

    void* Extender::AllocateLocal(std::uint32_t a_handle, std::uint64_t)
    {
        g_extender->CheckHandle(a_handle, "local pool allocation");
        World::Current().Fault("the plugin asked for the local pool, which it does not use");
        return nullptr;
    }
}
