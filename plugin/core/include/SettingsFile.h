#pragma once
// Brevanth.ini: its place, a switch's text rule, a reload's value and lines (the profile API is in IniAccess.h).

#include "PluginLog.h"
#include "Settings.h"

#include <concepts>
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

// Brevanth.ini as the profile functions answer: String(section, key) is what they return with an empty default, up to
// its first NUL.
template <class P>
concept SettingsProfile = requires(const P& a_profile, std::string_view a_name)
{
    {
        a_profile.Exists()
        } -> std::convertible_to<bool>;
    {
        a_profile.String(a_name, a_name)
        } -> std::convertible_to<std::string>;
};

// Every switch from its default, then the file's text.
// bLogging's rules: it is 1 from load, so the start-up is logged up to the first reload (Settings.cpp); it defaults to
// 0, so a file without it, or no file, turns logging off; a reload that turns it off still writes its summary and
// "logging has been turned off" (LogReload).
template <SettingsProfile P>
[[nodiscard]] Settings ReadSettings(const P& a_profile)
{
    Settings settings = DefaultSettings();
    if (!a_profile.Exists()) {
        settings.iniMissing = true;
        return settings;
    }
    for (const auto& key : kSettingKeys) {
        ApplyIniSwitch(a_profile.String(kIniSection, key.name), settings.*key.setting);
    }
    return settings;
}

// Lines for a reload: the file missing, logging turning on, the summary, logging turning off. Each is written while
// logging is on before or after; the missing file only while it was on before.
void LogReload(const Settings& a_before, const Settings& a_after, PluginLineSink a_sink);

// Only one thread reloads at a time (the start-up, then the game loads).
template <SettingsProfile P>
void ReloadSettingsFrom(const P& a_profile)
{
    const Settings settings = ReadSettings(a_profile);
    LogReload(CurrentSettings(), settings, &WritePluginLine);
    AssignSettings(settings);
}
