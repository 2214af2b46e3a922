#pragma once
// What the script extender hands the plugin: plain records of function pointers at fixed offsets.

#include <cstddef>
#include <cstdint>

namespace SFSE
{
    using PluginHandle = std::uint32_t;
    inline constexpr PluginHandle kInvalidPluginHandle = 0xFFFFFFFF;

    struct LoadInterface
    {
        enum : std::uint32_t
        {
            kMessaging = 1,
            kTrampoline = 2,
            kMenu = 3,
            kTask = 4,
        };

        std::byte reserved[16];                       // host versions; the plugin reads none
        void* (*QueryInterface)(std::uint32_t a_id);  // +16
        PluginHandle (*GetPluginHandle)();            // +24
    };
    static_assert(offsetof(LoadInterface, QueryInterface) == 16);
    static_assert(offsetof(LoadInterface, GetPluginHandle) == 24);

    struct MessagingInterface
    {
        struct Message
        {
            enum : std::uint32_t
            {
                kPostDataLoad = 2,
            };

            const char* sender;  // +0
            std::uint32_t type;  // +8
            std::uint32_t dataLen;
            void* data;
        };
        static_assert(offsetof(Message, type) == 8);

        // Called by the script extender, so no exception may leave it.
        using EventCallback = void (*)(Message* a_msg) noexcept;

        enum : std::uint32_t
        {
            kVersion = 1
        };

        // Registers a_callback for messages from a_sender with the plugin's stored handle.
        // Logs "Failed to register messaging listener for <sender>" when the host refuses.
        bool RegisterListener(const char* a_sender, EventCallback a_callback) const;

        std::uint32_t interfaceVersion;                                                                       // +0
        bool (*RegisterListenerImpl)(PluginHandle a_handle, const char* a_sender, EventCallback a_callback);  // +8
    };
    static_assert(offsetof(MessagingInterface, RegisterListenerImpl) == 8);

    struct TrampolineInterface
    {
        enum : std::uint32_t
        {
            kVersion = 1
        };

        // A block of a_size executable bytes within reach of the game's code, or null.
        [[nodiscard]] void* AllocateFromBranchPool(std::size_t a_size) const;

        std::uint32_t interfaceVersion;                                                    // +0
        void* (*AllocateFromBranchPoolImpl)(PluginHandle a_handle, std::uint64_t a_size);  // +8
    };
    static_assert(offsetof(TrampolineInterface, AllocateFromBranchPoolImpl) == 8);

    // Obtained and kept; the plugin calls nothing on them.
    struct MenuInterface
    {
        enum : std::uint32_t
        {
            kVersion = 2
        };
        std::uint32_t interfaceVersion;
    };

    struct TaskInterface
    {
        enum : std::uint32_t
        {
            kVersion = 1
        };
        std::uint32_t interfaceVersion;
    };
}
