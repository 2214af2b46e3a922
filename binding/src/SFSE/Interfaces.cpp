/*
 * Wraps the host's raw function pointers so that callers need not pass the plugin handle; both
 * methods take it from the store that Init fills, so Init must have run first.
 */
#include "SFSE/Interfaces.h"

#include "SFSE/API.h"
#include "SFSE/LogTexts.h"
#include "SFSE/Logger.h"

#include <fmt/format.h>

namespace SFSE
{
    bool MessagingInterface::RegisterListener(const char* a_sender, EventCallback a_callback) const
    {
        const bool registered = RegisterListenerImpl(GetPluginHandle(), a_sender, a_callback);
        if (!registered) {
            log::error(fmt::format("{}{}", log_text::kListenerRefused, a_sender));
        }
        return registered;
    }

    void* TrampolineInterface::AllocateFromBranchPool(std::size_t a_size) const
    {
        return AllocateFromBranchPoolImpl(GetPluginHandle(), a_size);
    }
}
