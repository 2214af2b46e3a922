#pragma once
// The three hooks in the container menu's model set-up, and the game functions their sites called before.

#include "DisplacedCallee.h"
#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Brevanth
{
    // Hook 1: the NPC base the menu model is made from.
    RE::TESNPC* IsTESNPC(RE::TESNPC* a_actorBase) noexcept;
    // Hook 2: the actor whose worn armour is copied onto the menu model.
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept;
    // Hook 3: starts the menu model's animations.
    std::uint8_t InitAnimations(RE::Actor* a_menuActor, RE::BGSKeyword* a_keyword) noexcept;

    extern constinit DisplacedCallee<decltype(IsTESNPC)> IsTESNPCCallee;
    extern constinit DisplacedCallee<decltype(CopyEquippedArmors)> CopyEquippedArmorsCallee;
    extern constinit DisplacedCallee<decltype(InitAnimations)> InitAnimationsCallee;

    // An error line for each site the hooks cannot be written over, an info line for one another mod hooked; the box's
    // text when any fails.
    [[nodiscard]] std::optional<std::string> CheckHookSites();

    // Through the default trampoline, keeping each displaced callee.
    void InstallHooks();
}
