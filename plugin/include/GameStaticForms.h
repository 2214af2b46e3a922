#pragma once
// The static game objects (StaticForms.h) found through the game's own operations.

// LoadStaticVariables(const StaticFormsIO&) over the game's form lookup, its player and UI cells,
// and the plugin's log.
[[nodiscard]] bool LoadStaticVariables();
