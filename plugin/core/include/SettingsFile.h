#pragma once
// Brevanth.ini: its place, the text rule of a switch, and reloading the five switches through a
// given file access (the profile API's is in IniAccess.h).

#include "PluginLog.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kIniBaseName = "Brevanth";
inline constexpr std::string_view kIniSection = "Settings";
inline constexpr std::string_view kDefaultIniFolder = ".\\Data\\SFSE\\Plugins\\";

// a_folder + a_baseName + ".ini"; an empty folder stands for the default folder.
[[nodiscard]] std::string IniFilePath(std::string_view a_baseName, std::string_view a_folder);

// A switch from the text read for it: "1" turns it on, any other non-empty text off, and an
// empty text (key missing or without value) leaves it as it is.
void ApplyIniSwitch(std::string_view a_text, std::uint8_t& a_setting) noexcept;

// How a reload reaches the file and the log; the plugin passes IniFileExists, ReadIniString and LogInfo.
struct SettingsIO
{
    // False for an empty base name, and when the file (or its folder) does not exist.
    bool (*fileExists)(std::string_view a_baseName, std::string_view a_folder);
    // The value of a_key in a_section, up to its first NUL; empty when an argument is empty, the
    // file does not exist or the key has no value.
    std::string (*readString)(std::string_view a_baseName, std::string_view a_section, std::string_view a_key,
        std::string_view a_folder);
    decltype(&LogInfo) logInfo;
};

// Resets the four behaviour switches to their defaults, applies the file's values and settles
// bLogging, writing the summary and the logging transitions.
void ReloadSettings(const SettingsIO& a_io);
