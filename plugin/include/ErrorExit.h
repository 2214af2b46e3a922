#pragma once
// The message boxes of the post-data-load start-up: the stop when the game lacks what the plugin
// needs, and the notice when the plugin cannot change the game and leaves it alone.

#include "ErrorCaption.h"

#include <string_view>

// Shows a_message in a message box captioned ErrorCaption() and, once it is closed, leaves the
// process through the normal exit with code 0. Writes no log line.
[[noreturn]] void ShowErrorAndExit(std::string_view a_message);

// Shows a_message in a message box captioned ErrorCaption(); the game goes on once it is closed.
void ShowMessage(std::string_view a_message);
