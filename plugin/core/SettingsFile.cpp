/*
 * Builds the ini path, reads one switch's text and logs a reload by comparing the settings before
 * and after it.
 */
#include "SettingsFile.h"

#include "PluginLog.h"
#include "Settings.h"

std::string IniFilePath(std::string_view a_baseName, std::string_view a_folder)
{
    std::string path{ a_folder.empty() ? kDefaultIniFolder : a_folder };
    // No separator is inserted: folder "Data" and name "X" give "DataX.ini".
    path += a_baseName;
    path += ".ini";
    return path;
}

void ApplyIniSwitch(std::string_view a_text, std::uint8_t& a_setting) noexcept
{
    // Empty text keeps the current value; anything but exactly "1", such as "true", gives 0.
    if (!a_text.empty()) {
        a_setting = a_text == "1" ? 1 : 0;
    }
}

void LogReload(const Settings& a_before, const Settings& a_after, PluginLineSink a_sink)
{
    const bool wasOn = a_before.bLogging == 1;
    const bool isOn = a_after.bLogging == 1;
    // Either state is enough, so a reload that turns logging off still writes its summary and
    // closing line.
    const PluginLog log{ wasOn || isOn, a_sink };

    if (a_after.iniMissing) {
        PluginLog{ wasOn, a_sink }(LogCatalogue::kIniMissing);
    }
    if (isOn && !wasOn) {
        log(LogCatalogue::kLoggingOn);
    }
    log(LogCatalogue::kSummaryStart);
    for (const auto& key : kSettingKeys) {
        if (key.setting != &Settings::bLogging) {
            log(LogCatalogue::kSummarySetting, key.name, static_cast<unsigned>(a_after.*key.setting));
        }
    }
    log(LogCatalogue::kSummarySetting, "bLogging", static_cast<unsigned>(a_after.bLogging));
    log(LogCatalogue::kSummaryEnd);
    if (wasOn && !isOn) {
        log(LogCatalogue::kLoggingOff);
    }
}
