#pragma once
// Brevanth.ini through the Windows profile API: the file access a reload is given.

#include "SettingsFile.h"

#include <string>
#include <string_view>

// SettingsIO's fileExists and readString, answered by the file system and the profile API.
[[nodiscard]] bool IniFileExists(std::string_view a_baseName, std::string_view a_folder);
[[nodiscard]] std::string ReadIniString(std::string_view a_baseName, std::string_view a_section, std::string_view a_key,
    std::string_view a_folder);

// ReloadSettings through the profile API and the plugin's log.
void ReloadSettings();
