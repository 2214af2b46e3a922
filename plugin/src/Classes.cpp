/*
 * Fills an empty holder with the reference behind a handle and gives that reference back on
 * release; whoever fills a holder must release it before using it again.
 */
#include "Classes.h"

#include "PluginLog.h"
#include "RE/Ops.h"
#include "Settings.h"

namespace RE
{
    void LookupREFRByHandle(const std::uint32_t& a_handle, NiPointer<TESObjectREFR>& a_out)
    {
        if (a_handle == 0 || a_out) {
            PluginLog{ LoggingOn() }(LogCatalogue::kHandleLookupMisused);
            return;
        }
        Ops::GameLookupREFRByHandle(&a_handle, &a_out);
    }

    void ReleaseREFRHolder(NiPointer<TESObjectREFR>& a_holder)
    {
        // An empty holder is left alone, so a second release does nothing.
        if (a_holder) {
            Ops::GameReleaseREFR(a_holder.get());
            a_holder.ptr = nullptr;
        }
    }
}
