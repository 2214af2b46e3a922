#pragma once
// The caption of the plugin's own message box.

#include <string>

// The display name, a blank, "v" and the version: "Brevanth - SFSE Plugin by Oskelind v3.0".
[[nodiscard]] std::string ErrorCaption();
