#include "Helpers.h"
#include "Hooks.h"
#include "MenuModel.h"
#include "PluginLog.h"

std::uint32_t GetMenuModelValidityCode() noexcept
{
    return MenuModelValidityCode(PlayerDialogueTarget, PlayerDialogueTargetActorBase);
}

namespace Brevanth
{
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept
    {
        if (a_actor == nullptr) {
            LOG_ERROR("exiting | thePlayerActor is nullptr");
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        if (const std::uint32_t code = GetMenuModelValidityCode(); code != 0) {
            LOG_INFO("exiting | MenuModel is invalid: {}", code);
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        LOG_INFO("switching MenuModel inventory of Actor {}", GetReferenceDescriptor(PlayerDialogueTarget));
        return CopyEquippedArmorsCallee(PlayerDialogueTarget, a_value);
    }
}
