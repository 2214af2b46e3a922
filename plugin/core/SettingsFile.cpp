#include "SettingsFile.h"

#include "PluginLog.h"
#include "Settings.h"

std::string IniFilePath(std::string_view a_baseName, std::string_view a_folder)
{
    std::string path{ a_folder.empty() ? kDefaultIniFolder : a_folder };
    path += a_baseName;
    path += ".ini";
    return path;
}

void ApplyIniSwitch(std::string_view a_text, std::uint8_t& a_setting) noexcept
{
    if (!a_text.empty()) {
        a_setting = a_text == "1" ? 1 : 0;
    }
}

void ReloadSettings(const SettingsIO& a_io)
{
    const std::uint8_t oldLogging = bLogging;
    std::uint8_t newLogging = 0;
    // bLogging's new value is settled only after the summary; the other switches are set at once.
    const auto target = [&](const SettingKey& a_key) { return a_key.setting == &bLogging ? &newLogging : a_key.setting; };

    for (const auto& key : kSettingKeys) {
        *target(key) = key.reset;
    }

    if (a_io.fileExists(kIniBaseName, {})) {
        for (const auto& key : kSettingKeys) {
            ApplyIniSwitch(a_io.readString(kIniBaseName, kIniSection, key.name, {}), *target(key));
        }
    } else {
        BREVANTH_PLUGIN_LINE(a_io.logInfo, "Brevanth.ini doesn't exist");
    }

    if (newLogging != oldLogging && newLogging == 1) {
        bLogging = 1;
        BREVANTH_PLUGIN_LINE(a_io.logInfo, "logging has been turned on");
    }

    BREVANTH_PLUGIN_LINE(a_io.logInfo, "reloaded settings >>>>>");
    for (const auto& key : kSettingKeys) {
        if (key.setting != &bLogging) {
            BREVANTH_PLUGIN_LINE(a_io.logInfo, "{}: {}", key.name, static_cast<unsigned>(*key.setting));
        }
    }
    BREVANTH_PLUGIN_LINE(a_io.logInfo, "bLogging: {}", static_cast<unsigned>(newLogging));
    BREVANTH_PLUGIN_LINE(a_io.logInfo, "<<<<< reloaded settings");

    if (newLogging != oldLogging && newLogging == 0) {
        bLogging = 1;
        BREVANTH_PLUGIN_LINE(a_io.logInfo, "logging has been turned off");
        bLogging = 0;
    }
}
