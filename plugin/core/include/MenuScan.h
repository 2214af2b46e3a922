#pragma once
// Finding an open menu by name in the game's UI object.

#include "RE/UI.h"

#include <string_view>

// Exact, case-sensitive name; the highest index when several match. The count is read again before every step; null
// entries are skipped.
[[nodiscard]] RE::IMenu* FindOpenMenu(const RE::UI& a_ui, std::string_view a_name);
