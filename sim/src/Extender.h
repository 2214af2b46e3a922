#pragma once
// The script extender's side: reads and checks each plugin's version record from its image before the DLL runs, loads
// the plugins, offers its interfaces (behind the game's thunk: it is MSVC code) and dispatches messages. Records are
// laid out as the 64-bit extender's; the fault plan changes their answers.

#include "FaultPlan.h"
#include "GameVersion.h"
#include "Json.h"
#include "PluginRecord.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim
{
    class BranchPool;
    class Observer;
    class World;

    struct HostMessage
    {
        const char* sender;        // +0
        std::uint32_t type;        // +8
        std::uint32_t dataLength;  // +12
        const void* data;          // +16
    };
    static_assert(offsetof(HostMessage, type) == 8 && offsetof(HostMessage, data) == 16);

    using HostListener = void (*)(HostMessage*);

    // What GetPluginInfo answers for a loaded plugin.
    struct HostPluginInfo
    {
        std::uint32_t infoVersion;  // +0
        const char* name;           // +8
        std::uint32_t version;      // +16, the record's packed plugin version
    };

    struct HostLoadInterface
    {
        std::uint32_t extenderVersion;   // +0, packed
        std::uint32_t runtimeVersion;    // +4, packed
        std::uint32_t interfaceVersion;  // +8
        std::uint32_t reserved0C;
        void* (*QueryInterface)(std::uint32_t a_id);                 // +16
        std::uint32_t (*GetPluginHandle)();                          // +24
        const HostPluginInfo* (*GetPluginInfo)(const char* a_name);  // +32
    };
    static_assert(offsetof(HostLoadInterface, interfaceVersion) == 8);
    static_assert(offsetof(HostLoadInterface, QueryInterface) == 16);
    static_assert(offsetof(HostLoadInterface, GetPluginHandle) == 24);
    static_assert(offsetof(HostLoadInterface, GetPluginInfo) == 32);

    struct HostMessagingInterface
    {
        std::uint32_t version;  // +0
        std::uint32_t pad04;
        bool (*RegisterListener)(std::uint32_t a_handle, const char* a_sender, HostListener a_listener);  // +8
        bool (*Dispatch)(std::uint32_t a_handle, std::uint32_t a_type, void* a_data, std::uint32_t a_length,
            const char* a_receiver);  // +16
    };
    static_assert(offsetof(HostMessagingInterface, RegisterListener) == 8);

    struct HostTrampolineInterface
    {
        std::uint32_t version;  // +0
        std::uint32_t pad04;
        void* (*AllocateFromBranchPool)(std::uint32_t a_handle, std::uint64_t a_size);  // +8
        void* (*AllocateFromLocalPool)(std::uint32_t a_handle, std::uint64_t a_size);   // +16
    };
    static_assert(offsetof(HostTrampolineInterface, AllocateFromBranchPool) == 8);

    // Obtained by the plugin, never called.
    struct HostVersionOnlyInterface
    {
        std::uint32_t version;
        std::uint32_t pad04;
        void* unused[4];
    };

    // The interfaces QueryInterface answers, by number.
    namespace interface_id
    {
        enum Id : std::uint32_t
        {
            kMessaging = 1,
            kTrampoline = 2,
            kMenu = 3,
            kTask = 4
        };
    }

    // The messages the extender sends, by type.
    namespace message
    {
        enum Type : std::uint32_t
        {
            kPostLoad = 0,
            kPostPostLoad = 1,
            kPostDataLoad = 2,
            kPostPostDataLoad = 3,
            kPreLoadGame = 6,
            kPostLoadGame = 7
        };
    }

    class Extender
    {
    public:
        // What the host does to the named plugin once its DLL is loaded, before its load call
        // (a_module: its HMODULE; a_name: its record's name).
        using BeforeLoad = std::function<void(void* a_module, const std::string& a_name)>;

        // a_desc: the scenario's "extender" object (its version and interface versions); a_faults:
        // where it answers otherwise than the real one; a_world: the game, which records the
        // faults of the plugins' calls and what they asked of it; a_running: the game version it
        // runs in.
        Extender(const json& a_desc, const FaultPlan& a_faults, World& a_world, Observer& a_observer,
            BranchPool& a_pool, const GameVersion& a_running);
        Extender(const Extender&) = delete;
        Extender& operator=(const Extender&) = delete;
        ~Extender();

        // The load pass, as the real extender runs it, with the ANSI file functions: every DLL
        // of the game folder's Data\SFSE\Plugins in directory order, each record read and
        // checked; the plugins that pass get handles 1, 2, ... in that order before any is
        // loaded; then each is loaded and its load entry called (one that exports none is left
        // unloaded and keeps its place), and one that fails, crashes or answers false is unloaded
        // and taken out of the list (the others keep their handles). Then the refusal boxes, then
        // messages 0 and 1, once; then the extender's own hooks take their part of the branch
        // pool. a_beforeLoad and the fault plan's load interface apply to the plugin file a_named
        // only.
        void LoadPlugins(const std::wstring& a_named, const BeforeLoad& a_beforeLoad);

        // Sends a message of a_type from a_sender, with its data, to the listeners registered
        // for that sender. {"type", "sender", "dataLength", "listeners", ...}.
        [[nodiscard]] json Dispatch(
            std::uint32_t a_type, const std::string& a_sender, const void* a_data, std::uint32_t a_length);

        // Whether the game-load messages 6 and 7 are sent (a switch; the real extender never sends them).
        [[nodiscard]] bool SendsLoadGameMessages() const noexcept { return _faults.loadGameMessages; }

        // What the plugins asked of the extender since the last call.
        [[nodiscard]] json TakeLog();

        // A fault when a plugin wrote over the extender's own stubs in the branch pool.
        void CheckOwnStubs() const;

    private:
        static void* Query(std::uint32_t a_id);
        static std::uint32_t PluginHandle();
        static const HostPluginInfo* PluginInfo(const char* a_name);
        static bool RegisterListener(std::uint32_t a_handle, const char* a_sender, HostListener a_listener);
        static bool DispatchFromPlugin(
            std::uint32_t a_handle, std::uint32_t a_type, void* a_data, std::uint32_t a_length, const char* a_receiver);
        static void* AllocateBranch(std::uint32_t a_handle, std::uint64_t a_size);
        static void* AllocateLocal(std::uint32_t a_handle, std::uint64_t a_size);

        struct Candidate;
        [[nodiscard]] bool Read(Candidate& a_candidate);
        void Load(Candidate& a_candidate, const BeforeLoad& a_beforeLoad);
        // The Yes/No boxes after the load pass: the address library's when a plugin was refused
        // for it, then the one that lists every refused plugin (none: no box).
        void ReportRefusals();
        void TakeOwnStubs();
        // What the extender's own stubs jump to: never run in a scenario.
        static void OwnHookTarget();
        [[nodiscard]] bool AddressLibraryPresent();
        void CheckHandle(std::uint32_t a_handle, const char* a_operation) const;
        void Refuse(json& a_plugin, const std::string& a_path, const std::string& a_reason, bool a_inBox);
        [[nodiscard]] const std::string* SenderName(const std::string& a_name) const;

        struct Listener
        {
            std::uint32_t handle;
            std::string sender;
            HostListener function;
        };

        struct LoadedPlugin
        {
            std::uint32_t handle;
            std::string name;
            std::uint32_t version;  // the record's packed plugin version
            HostPluginInfo info;
        };

        FaultPlan _faults;
        World& _world;
        Observer& _observer;
        BranchPool& _pool;
        GameVersion _running;
        std::uint32_t _version;

        HostLoadInterface _load{};
        HostMessagingInterface _messaging{};
        HostTrampolineInterface _trampoline{};
        HostVersionOnlyInterface _menu{};
        HostVersionOnlyInterface _task{};

        // The plugins that passed their checks and have not been taken out, by handle (from 1;
        // 0 is the extender itself). _loading is the handle of the plugin whose load entry is
        // running, else 0. Records are filled for GetPluginInfo only once every load call is over.
        std::deque<LoadedPlugin> _plugins;
        std::uint32_t _loading{ 0 };
        bool _loadPassOver{ false };
        bool _infoFilled{ false };
        std::optional<bool> _libraryPresent;  // the address library's existence test, made once
        int _libraryOpens{ 0 };
        std::vector<Refusal> _refusals;

        std::vector<Listener> _listeners;
        std::vector<std::uint8_t> _ownStubs;  // the bytes of the extender's own hooks, as written
        const std::uint8_t* _ownStubsAt{ nullptr };
        json _log = json::object();
    };
}
