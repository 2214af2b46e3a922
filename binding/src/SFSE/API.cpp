/*
 * Fetches the script extender's interfaces and keeps them for the rest of the plugin. Init
 * prepares the log and the game module, then fills the single ApiStore under its lock. The getters
 * read that store without locking, so Init has to finish before other code asks for the handle or
 * an interface.
 */
#include "SFSE/API.h"

#include "REL/Module.h"
#include "SFSE/LogTexts.h"
#include "SFSE/Logger.h"

#include <mutex>

namespace SFSE
{
    namespace detail
    {
        // Holds borrowed pointers: the host's records are neither copied nor freed here. Until
        // Init fills it, the handle is kInvalidPluginHandle and the interfaces are null.
        struct ApiStore
        {
            [[nodiscard]] static ApiStore& get()
            {
                static ApiStore singleton;
                return singleton;
            }

            PluginHandle pluginHandle{ kInvalidPluginHandle };
            const TrampolineInterface* trampolineInterface{ nullptr };
            const MessagingInterface* messagingInterface{ nullptr };
            const MenuInterface* menuInterface{ nullptr };
            const TaskInterface* taskInterface{ nullptr };
            std::mutex lock;
            bool initialised{ false };
        };

        namespace
        {
            // The newest interface version the plugin was written against, by interface number.
            constexpr std::uint32_t known_version(std::uint32_t a_id) noexcept
            {
                switch (a_id) {
                case LoadInterface::kMessaging:
                    return MessagingInterface::kVersion;
                case LoadInterface::kTrampoline:
                    return TrampolineInterface::kVersion;
                case LoadInterface::kMenu:
                    return MenuInterface::kVersion;
                case LoadInterface::kTask:
                    return TaskInterface::kVersion;
                default:
                    // An unlisted number counts as version 0, so an answer with version 1 or
                    // higher draws the warning.
                    return 0;
                }
            }
        }

        void* QueryInterface(const LoadInterface* a_intfc, std::uint32_t a_id)
        {
            auto* result = a_intfc->QueryInterface(a_id);
            // Reads the first four bytes of the record as its version, which is where the four
            // interface structs keep interfaceVersion. A newer host costs only a warning: menu
            // version 3 against the known 2 is logged, and the pointer is still returned.
            if (result != nullptr && *static_cast<const std::uint32_t*>(result) > known_version(a_id)) {
                log::warn(log_text::kInterfaceOutOfDate);
            }
            return result;
        }
    }

    void Init(const LoadInterface* a_intfc)
    {
        if (a_intfc == nullptr) {
            fatal_error("interface is null");
        }

        // The log comes first, so that a fatal stop while the module is being described can be
        // written to it.
        log::setup();
        (void)REL::Module::get();

        auto& store = detail::ApiStore::get();
        const std::scoped_lock guard{ store.lock };
        // A later call leaves the stored values alone. The lock makes a concurrent caller wait
        // until the first has stored them all.
        if (store.initialised) {
            return;
        }

        store.pluginHandle = a_intfc->GetPluginHandle();
        // An interface the host answers with null is stored as null without a message, so users of
        // the getters have to check for it.
        store.messagingInterface =
            static_cast<const MessagingInterface*>(detail::QueryInterface(a_intfc, LoadInterface::kMessaging));
        store.trampolineInterface =
            static_cast<const TrampolineInterface*>(detail::QueryInterface(a_intfc, LoadInterface::kTrampoline));
        store.menuInterface = static_cast<const MenuInterface*>(detail::QueryInterface(a_intfc, LoadInterface::kMenu));
        store.taskInterface = static_cast<const TaskInterface*>(detail::QueryInterface(a_intfc, LoadInterface::kTask));
        store.initialised = true;
    }

    PluginHandle GetPluginHandle() { return detail::ApiStore::get().pluginHandle; }
    const MessagingInterface* GetMessagingInterface() { return detail::ApiStore::get().messagingInterface; }
    const TrampolineInterface* GetTrampolineInterface() { return detail::ApiStore::get().trampolineInterface; }
    const MenuInterface* GetMenuInterface() { return detail::ApiStore::get().menuInterface; }
    const TaskInterface* GetTaskInterface() { return detail::ApiStore::get().taskInterface; }
}
