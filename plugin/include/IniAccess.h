#pragma once
// Brevanth.ini through the Windows profile API, and the plugin's reload over it.

#include "SettingsFile.h"

#include <string>
#include <string_view>

// False for an empty base name, and when the file (or its folder) does not exist.
[[nodiscard]] bool IniFileExists(std::string_view a_baseName, std::string_view a_folder);
// The value of a_key in a_section, up to its first NUL; empty when an argument is empty, the file
// does not exist or the key has no value.
[[nodiscard]] std::string ReadIniString(
    std::string_view a_baseName, std::string_view a_section, std::string_view a_key, std::string_view a_folder);

// Through the profile API: logs the reload and publishes the switches.
void ReloadSettings();
