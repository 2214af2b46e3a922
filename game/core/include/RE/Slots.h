#pragma once
// Every virtual slot of a game object that the plugin calls: its index in the object's table of
// function pointers (the game's order, slot 0 first). The game's plain functions and variables
// are in the operation table beside it (RE/Ops.h).

#include <cstddef>

namespace RE::Slots
{
    // TESForm
    inline constexpr std::size_t kFormType = 34;  // the form type (a byte)
    inline constexpr std::size_t kEditorID = 77;  // the editor ID (text)

    // FullNameComponent
    inline constexpr std::size_t kFullName = 12;  // the display name (text)

    // IMenu
    inline constexpr std::size_t kMenuName = 3;  // the menu's name (text)

    // Scaleform::GFx::ASMovieRootBase
    inline constexpr std::size_t kGetVariable = 50;  // an ActionScript variable by its dotted path
}
