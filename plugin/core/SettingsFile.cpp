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

    bDialogueTargetMustHaveHumanRace = 1;
    bDialogueTargetMustHaveCrewKeyword = 0;
    bDialogueTargetMustBePlayerTeammate = 0;
    bDynamicallySwitchMenuModel = 1;

    struct Key
    {
        std::string_view name;
        std::uint8_t* setting;
    };
    // In reading order; bLogging's value is settled only after the summary.
    const Key keys[] = {
        { "bLogging", &newLogging },
        { "bDialogueTargetMustHaveHumanRace", &bDialogueTargetMustHaveHumanRace },
        { "bDialogueTargetMustHaveCrewKeyword", &bDialogueTargetMustHaveCrewKeyword },
        { "bDialogueTargetMustBePlayerTeammate", &bDialogueTargetMustBePlayerTeammate },
        { "bDynamicallySwitchMenuModel", &bDynamicallySwitchMenuModel },
    };

    if (a_io.fileExists(kIniBaseName, {})) {
        for (const auto& key : keys) {
            ApplyIniSwitch(a_io.readString(kIniBaseName, kIniSection, key.name, {}), *key.setting);
        }
    } else {
        BREVANTH_PLUGIN_LINE(a_io.logInfo, "Brevanth.ini doesn't exist");
    }

    if (newLogging != oldLogging && newLogging == 1) {
        bLogging = 1;
        BREVANTH_PLUGIN_LINE(a_io.logInfo, "logging has been turned on");
    }

    BREVANTH_PLUGIN_LINE(a_io.logInfo, "reloaded settings >>>>>");
    for (const auto& key : keys) {
        if (key.setting != &newLogging) {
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
