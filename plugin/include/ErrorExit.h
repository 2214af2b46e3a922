#pragma once
// The start-up's message boxes: the stop when the game lacks what the plugin needs, and the notice when the plugin
// leaves the game alone.

#include "ErrorCaption.h"

#include <string_view>

// Captioned ErrorCaption(); once closed, exits normally with code 0. Writes no log line.
[[noreturn]] void ShowErrorAndExit(std::string_view a_message);

// Captioned ErrorCaption(); the game goes on once it is closed.
void ShowMessage(std::string_view a_message);
