#pragma once
// The selection: the dialogue target whose NPC base hook 1 handed to the game, and that base.
// Both are null unless the current menu-model set-up switched the model. Hook 1 writes them,
// hooks 2 and 3 read them, and every game load clears them.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

constinit inline RE::Actor* PlayerDialogueTarget = nullptr;
constinit inline RE::TESNPC* PlayerDialogueTargetActorBase = nullptr;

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

// Hook 1 on its one switching path: both written together.
inline void StoreMenuModelSelection(RE::Actor* a_target, RE::TESNPC* a_targetBase) noexcept
{
    PlayerDialogueTarget = a_target;
    PlayerDialogueTargetActorBase = a_targetBase;
}

// At the start of hook 1 and after every game load.
inline void ClearMenuModelSelection() noexcept
{
    PlayerDialogueTargetActorBase = nullptr;
    PlayerDialogueTarget = nullptr;
}
