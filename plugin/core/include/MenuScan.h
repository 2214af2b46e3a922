#pragma once
// Finding an open menu by name in the game's UI object.

#include "RE/UI.h"

#include <string_view>

// The open menu named exactly a_name (case-sensitive, whole name), the one with the highest index
// when several carry it; null when none does. The count is read again before every step and
// null entries are skipped.
[[nodiscard]] RE::IMenu* FindOpenMenu(const RE::UI& a_ui, std::string_view a_name);
