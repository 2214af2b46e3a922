#pragma once
// SFSE::Init and the store of what the load interface gave.

#include "SFSE/Interfaces.h"

namespace SFSE
{
    // Sets up the log, describes the game module and fills the store once. Fatal on a null interface.
    void Init(const LoadInterface* a_intfc);

    [[nodiscard]] PluginHandle GetPluginHandle();
    [[nodiscard]] const MessagingInterface* GetMessagingInterface();
    [[nodiscard]] const TrampolineInterface* GetTrampolineInterface();
    [[nodiscard]] const MenuInterface* GetMenuInterface();
    [[nodiscard]] const TaskInterface* GetTaskInterface();

    namespace detail
    {
        // The interface with number a_id, or null; warns when the host's version is newer than known.
        [[nodiscard]] void* QueryInterface(const LoadInterface* a_intfc, std::uint32_t a_id);
    }
}
