#pragma once
// What the test DLLs know of the extender: its version record, messages and interfaces. Their own
// copy, apart from the plugin's and the host's, so a shared fault cannot hide.

#include <cstdint>

namespace probe::extender
{
    // The version record as the extender reads it: 604 bytes, no gaps.
    struct Record
    {
        std::uint32_t recordVersion;
        std::uint32_t pluginVersion;
        char name[256];
        char author[256];
        std::uint32_t addressIndependence;
        std::uint32_t structureIndependence;
        std::uint32_t compatibleRuntimes[16];
        std::uint32_t seVersionRequired;
        std::uint32_t reservedNonBreaking;
        std::uint32_t reservedBreaking;
    };
    static_assert(sizeof(Record) == 604);

    struct Message
    {
        const char* sender;
        std::uint32_t type;
        std::uint32_t dataLength;
        const void* data;
    };

    using Listener = void (*)(Message*);

    struct LoadInterface
    {
        std::uint32_t words[4];  // +0 extender version, +4 runtime version, +8 interface version
        void* (*QueryInterface)(std::uint32_t);
        std::uint32_t (*GetPluginHandle)();
        const void* (*GetPluginInfo)(const char*);
    };

    struct MessagingInterface
    {
        std::uint32_t version;
        std::uint32_t pad;
        bool (*RegisterListener)(std::uint32_t, const char*, Listener);
    };

    struct TrampolineInterface
    {
        std::uint32_t version;
        std::uint32_t pad;
        void* (*AllocateFromBranchPool)(std::uint32_t, std::uint64_t);
        void* (*AllocateFromLocalPool)(std::uint32_t, std::uint64_t);
    };

    inline constexpr std::uint32_t kMessaging = 1;
    inline constexpr std::uint32_t kTrampoline = 2;
    inline constexpr std::uint32_t kPostDataLoad = 2;
}
