#pragma once
// The selection: the dialogue target whose NPC base hook 1 handed to the game, and that base. Hook 1 hands it to hooks
// 2 and 3 through one cell that every game load clears on its own thread, so the cell is read and written whole under a
// lock.

#include "PluginLog.h"
#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <cstdint>
#include <optional>
#include <source_location>

// Both null unless the last menu-model set-up switched the model.
struct MenuModelSelection
{
    RE::Actor* target;
    RE::TESNPC* targetBase;

    bool operator==(const MenuModelSelection&) const = default;
};

// Hook 1 at the end of every set-up: the selection it made, or an empty one.
void PublishMenuModelSelection(const MenuModelSelection& a_selection) noexcept;
// After every game load.
void ClearMenuModelSelection() noexcept;
// The selection as a whole: a hook decides on, and passes on, what it read once.
[[nodiscard]] MenuModelSelection ReadMenuModelSelection() noexcept;

// A hook's lines for a null actor and for an unusable selection (with its validity code).
struct SelectionUser
{
    const LogEntry<>& actorMissing;
    const LogEntry<std::uint32_t>& modelInvalid;
};

// Hooks 2 and 3 begin alike: the selection to act on, or nothing when the call goes on to the game unchanged because
// the actor is null (an error line) or the selection is not usable (an info line).
[[nodiscard]] std::optional<MenuModelSelection> UsableSelection(const SelectionUser& a_user, const RE::Actor* a_actor,
    const PluginLog& a_log, std::source_location a_loc = std::source_location::current());
