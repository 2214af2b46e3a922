#pragma once
// The script extender's side: it loads the plugin, offers its interfaces and dispatches messages.
// The records are laid out as a 64-bit script extender lays them out; a scenario's fault switches
// change what they answer.

#include "Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim
{
    class BranchPool;
    class Observer;

    struct HostMessage
    {
        const char* sender;        // +0
        std::uint32_t type;        // +8
        std::uint32_t dataLength;  // +12
        void* data;                // +16
    };
    static_assert(offsetof(HostMessage, type) == 8);

    using HostListener = void (*)(HostMessage*);

    struct HostLoadInterface
    {
        std::uint32_t extenderVersion;  // +0
        std::uint32_t runtimeVersion;   // +4
        std::uint32_t editorVersion;    // +8
        std::uint32_t isEditor;         // +12
        void* (*QueryInterface)(std::uint32_t a_id);  // +16
        std::uint32_t (*GetPluginHandle)();           // +24
        std::uint32_t (*GetReleaseIndex)();           // +32
    };
    static_assert(offsetof(HostLoadInterface, QueryInterface) == 16);
    static_assert(offsetof(HostLoadInterface, GetPluginHandle) == 24);

    struct HostMessagingInterface
    {
        std::uint32_t version;  // +0
        std::uint32_t pad04;
        bool (*RegisterListener)(std::uint32_t a_handle, const char* a_sender, HostListener a_listener);  // +8
        bool (*Dispatch)(std::uint32_t a_handle, std::uint32_t a_type, void* a_data, std::uint32_t a_length, const char* a_receiver);  // +16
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

    class Extender
    {
    public:
        // a_desc: the scenario's "extender" switches.
        Extender(const json& a_desc, Observer& a_observer, BranchPool& a_pool);
        Extender(const Extender&) = delete;
        Extender& operator=(const Extender&) = delete;
        ~Extender();

        // Loads the plugin file, checks its version record and calls its load entry.
        void LoadPlugin(const std::wstring& a_path);

        // Sends a message of a_type from a_sender to the listeners registered for that sender.
        [[nodiscard]] json Dispatch(std::uint32_t a_type, const std::string& a_sender);

        // What the plugin asked of the extender since the last call.
        [[nodiscard]] json TakeLog();

    private:
        static void* Query(std::uint32_t a_id);
        static std::uint32_t PluginHandle();
        static std::uint32_t ReleaseIndex();
        static bool RegisterListener(std::uint32_t a_handle, const char* a_sender, HostListener a_listener);
        static bool DispatchFromPlugin(std::uint32_t a_handle, std::uint32_t a_type, void* a_data, std::uint32_t a_length, const char* a_receiver);
        static void* AllocateBranch(std::uint32_t a_handle, std::uint64_t a_size);
        static void* AllocateLocal(std::uint32_t a_handle, std::uint64_t a_size);

        struct Listener
        {
            std::string sender;
            HostListener function;
        };

        Observer& _observer;
        BranchPool& _pool;
        bool _nullLoadInterface{ false };
        bool _refuseListener{ false };
        bool _noMessaging{ false };
        bool _noTrampoline{ false };
        bool _nullBlock{ false };
        bool _lockedSites{ false };
        int _failedReservations{ 0 };
        int _failedQueries{ 0 };
        bool _holdLog{ false };

        HostLoadInterface _load{};
        HostMessagingInterface _messaging{};
        HostTrampolineInterface _trampoline{};
        HostVersionOnlyInterface _menu{};
        HostVersionOnlyInterface _task{};

        std::vector<Listener> _listeners;
        json _log = json::object();
    };
}
