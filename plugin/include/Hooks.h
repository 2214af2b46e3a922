#pragma once
// The three hooks written into the game function that sets up the container menu's model, and
// the game functions their call sites called before. The selection they share is in
// MenuModelSelection.h.

#include "RE/CallResult.h"
#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <cstdint>
#include <vector>

namespace Brevanth
{
    // Hook 1: the NPC base the menu model is made from.
    RE::TESNPC* IsTESNPC(RE::TESNPC* a_actorBase) noexcept;
    // Hook 2: the actor whose worn armour is copied onto the menu model.
    std::int32_t CopyEquippedArmors(RE::Actor* a_actor, std::uint64_t a_value) noexcept;
    // Hook 3: starts the menu model's animations.
    std::uint8_t InitAnimations(RE::Actor* a_menuActor, RE::BGSKeyword* a_keyword) noexcept;

    // The game function a hooked call site called before; the hook calls on through it.
    template <class Signature>
    struct DisplacedCallee;

    template <class R, class... Args>
    struct DisplacedCallee<R(Args...) noexcept>
    {
        static_assert(RE::CallResult<R>, "a game function returns nothing, a number, an enumeration or a pointer");

        std::uintptr_t address;

        R operator()(Args... a_args) const { return reinterpret_cast<R (*)(Args...)>(address)(a_args...); }
    };

    extern constinit DisplacedCallee<decltype(IsTESNPC)> IsTESNPCCallee;
    extern constinit DisplacedCallee<decltype(CopyEquippedArmors)> CopyEquippedArmorsCallee;
    extern constinit DisplacedCallee<decltype(InitAnimations)> InitAnimationsCallee;

    // Writes the three hooks through the default trampoline, keeping each displaced callee.
    void InstallHooks();
}

// The keywords the actor has, in the order of the game's loaded keyword forms.
[[nodiscard]] std::vector<RE::BGSKeyword*> GetActorKeywords(RE::Actor* a_actor);
// Removes every face-archetype keyword from the actor.
void RemoveAllAnimFaceArchetypes(RE::Actor* a_actor);
