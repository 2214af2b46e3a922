/*
 * Looks a reference up by handle into an empty holder and later gives it back; a zero handle or a
 * filled holder is only logged, leaving the holder as it was.
 */
#include "HeldREFR.h"

#include "PluginLog.h"
#include "RE/Ops.h"
#include "Settings.h"

namespace Brevanth
{
    void LookupREFRByHandle(const std::uint32_t& a_handle, RE::NiPointer<RE::TESObjectREFR>& a_out)
    {
        if (a_handle == 0 || a_out) {
            PluginLog{ LoggingOn() }(LogCatalogue::kHandleLookupMisused);
            return;
        }
        RE::Ops::GameLookupREFRByHandle(&a_handle, &a_out);
    }

    void ReleaseREFRHolder(RE::NiPointer<RE::TESObjectREFR>& a_holder)
    {
        if (a_holder) {
            RE::Ops::GameReleaseREFR(a_holder.get());
            // Cleared so that releasing again finds nothing to give back.
            a_holder.ptr = nullptr;
        }
    }
}
