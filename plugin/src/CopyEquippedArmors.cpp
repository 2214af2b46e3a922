/*
 * Sends the game's armour copy the selected dialogue target in place of the actor it was called
 * with. When UsableSelection yields nothing, the original actor goes through unchanged, so the
 * menu model keeps its usual armour.
 */
#include "GameQueries.h"
#include "Hooks.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "Settings.h"

namespace Brevanth
{
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept
    {
        const PluginLog log{ LoggingOn() };
        const auto selection =
            UsableSelection({ LogCatalogue::kArmourActorMissing, LogCatalogue::kArmourModelInvalid }, a_actor, log);
        if (!selection) {
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        log(LogCatalogue::kArmourSwitched, [&] { return GetReferenceDescriptor(selection->target); });
        return CopyEquippedArmorsCallee(selection->target, a_value);
    }
}
