#include "GameQueries.h"
#include "Hooks.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"

namespace Brevanth
{
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept
    {
        const auto selection = UsableSelection({ "CopyEquippedArmors", "thePlayerActor" }, a_actor);
        if (!selection) {
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        LOG_INFO("switching MenuModel inventory of Actor {}", GetReferenceDescriptor(selection->target));
        return CopyEquippedArmorsCallee(selection->target, a_value);
    }
}
