/*
 * Replaces the actor whose armour the game copies with the selected dialogue target, and passes
 * the call on unchanged when there is no usable selection.
 */
#include "Helpers.h"
#include "Hooks.h"
#include "MenuModel.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "PluginLogText.h"

namespace Brevanth
{
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept
    {
        if (a_actor == nullptr) {
            LOG_ERROR("exiting | thePlayerActor is nullptr");
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        const MenuModelSelection selection = ReadMenuModelSelection();
        if (const auto code = MenuModelValidityCode(selection.target, selection.targetBase);
            code != MenuModelValidity::kUsable) {
            // Logs the reason as a number; the game then copies from the actor it named itself,
            // just as it would without the hook.
            LOG_INFO(LogText::kMenuModelInvalid, static_cast<std::uint32_t>(code));
            return CopyEquippedArmorsCallee(a_actor, a_value);
        }
        LOG_INFO("switching MenuModel inventory of Actor {}", GetReferenceDescriptor(selection.target));
        return CopyEquippedArmorsCallee(selection.target, a_value);
    }
}
