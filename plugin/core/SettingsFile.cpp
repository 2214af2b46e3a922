/*
 * Builds the settings file's path, applies single switches read from it, and logs what a reload
 * changed.
 */
#include "SettingsFile.h"

#include "PluginLog.h"
#include "PluginLogText.h"
#include "Settings.h"

#include <fmt/format.h>

std::string IniFilePath(std::string_view a_baseName, std::string_view a_folder)
{
    // No separator is added, so a folder passed in must end with one.
    std::string path{ a_folder.empty() ? kDefaultIniFolder : a_folder };
    path += a_baseName;
    path += ".ini";
    return path;
}

void ApplyIniSwitch(std::string_view a_text, std::uint8_t& a_setting) noexcept
{
    // Empty text keeps the current value; of the rest only exactly "1" turns the switch on, so
    // "true" turns it off.
    if (!a_text.empty()) {
        a_setting = a_text == "1" ? 1 : 0;
    }
}

void LogReload(const Settings& a_before, const Settings& a_after, PluginLogWriter a_log)
{
    const bool wasOn = a_before.bLogging == 1;
    const bool isOn = a_after.bLogging == 1;
    // The default argument is evaluated at each call, so a line carries its caller's source
    // location.
    const auto line = [&](const std::string& a_text, std::source_location a_loc = std::source_location::current()) {
        WritePluginLine(a_log, LogText::kReloadFunction, a_text, a_loc);
    };

    // Judged by the old state, so the notice appears even when this reload turns logging off.
    if (wasOn && a_after.iniMissing) {
        line(std::string(LogText::kIniMissing));
    }
    if (isOn && !wasOn) {
        line(std::string(LogText::kLoggingOn));
    }
    if (wasOn || isOn) {
        line(std::string(LogText::kSummaryStart));
        for (const auto& key : kSettingKeys) {
            // Skipped here because it is written last, after the loop.
            if (key.setting != &Settings::bLogging) {
                line(fmt::format("{}: {}", key.name, static_cast<unsigned>(a_after.*key.setting)));
            }
        }
        line(fmt::format("bLogging: {}", static_cast<unsigned>(a_after.bLogging)));
        line(std::string(LogText::kSummaryEnd));
    }
    if (wasOn && !isOn) {
        line(std::string(LogText::kLoggingOff));
    }
}
