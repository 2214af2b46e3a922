#pragma once
// The selection the three hooks share: the dialogue target hook 1 chose and its NPC base.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

// The dialogue target whose NPC base hook 1 handed to the game, and that base; both null unless
// the current menu-model set-up switched the model.
extern RE::Actor* PlayerDialogueTarget;
extern RE::TESNPC* PlayerDialogueTargetActorBase;

// The selection read once. A game load on another thread may clear it while a hook runs, so a
// hook decides on, and passes on, what it read rather than reading the globals again.
struct MenuModelSelection
{
    RE::Actor* target;
    RE::TESNPC* targetBase;
};

[[nodiscard]] inline MenuModelSelection ReadMenuModelSelection() noexcept
{
    return { PlayerDialogueTarget, PlayerDialogueTargetActorBase };
}
