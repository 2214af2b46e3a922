#pragma once
// Which build of the game is running, as the address library's file and mapping names need it.

#include "REL/LibraryName.h"

namespace REL
{
    // Steam when the process has loaded steam_api64.dll, else the Microsoft Store build.
    [[nodiscard]] Platform running_platform() noexcept;
}
