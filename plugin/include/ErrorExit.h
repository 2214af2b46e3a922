#pragma once
// The stop of the post-data-load start-up when the game lacks what the plugin needs.

#include "ErrorCaption.h"

#include <string_view>

// Shows a_message in a message box captioned ErrorCaption() and, once it is closed, leaves the
// process through the normal exit with code 0. Writes no log line.
[[noreturn]] void ShowErrorAndExit(std::string_view a_message);
