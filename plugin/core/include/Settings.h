#pragma once
// The five switches of Brevanth.ini: the value a reload makes of them (Settings), the one table of
// their keys and defaults, and the plugin's process-wide copies, each a byte holding 0 or 1, read
// without locks.

#include <array>
#include <cstdint>
#include <string_view>

// What one reload of the file gives.
struct Settings
{
    std::uint8_t bLogging;
    std::uint8_t bDialogueTargetMustHaveHumanRace;
    std::uint8_t bDialogueTargetMustHaveCrewKeyword;
    std::uint8_t bDialogueTargetMustBePlayerTeammate;
    std::uint8_t bDynamicallySwitchMenuModel;
    bool iniMissing;  // the file was not there: every switch holds its reset value

    bool operator==(const Settings&) const = default;
};

// A key of the file: its name, its switch, and the value a reload starts the switch from.
struct SettingKey
{
    std::string_view name;
    std::uint8_t Settings::*setting;
    std::uint8_t reset;
};

// The five keys in the order a reload reads them. bLogging resets to 0: a file without it, or no
// file, turns logging off (ReadSettings in SettingsFile.h states all of bLogging's rules).
inline constexpr std::array<SettingKey, 5> kSettingKeys{ {
    { "bLogging", &Settings::bLogging, 0 },
    { "bDialogueTargetMustHaveHumanRace", &Settings::bDialogueTargetMustHaveHumanRace, 1 },
    { "bDialogueTargetMustHaveCrewKeyword", &Settings::bDialogueTargetMustHaveCrewKeyword, 0 },
    { "bDialogueTargetMustBePlayerTeammate", &Settings::bDialogueTargetMustBePlayerTeammate, 0 },
    { "bDynamicallySwitchMenuModel", &Settings::bDynamicallySwitchMenuModel, 1 },
} };

// Every switch at its reset value.
[[nodiscard]] consteval Settings ResetSettings()
{
    Settings settings{};
    for (const auto& key : kSettingKeys) {
        settings.*key.setting = key.reset;
    }
    return settings;
}

// The plugin's switches, assigned from each reload's value. From load the four behaviour switches
// hold their reset values and bLogging holds 1 (ReadSettings states why).
extern std::uint8_t bDialogueTargetMustHaveHumanRace;
extern std::uint8_t bDialogueTargetMustHaveCrewKeyword;
extern std::uint8_t bDialogueTargetMustBePlayerTeammate;
extern std::uint8_t bDynamicallySwitchMenuModel;
extern std::uint8_t bLogging;

// The switches as the plugin holds them now (iniMissing false), and the plugin taking a reload's value.
[[nodiscard]] Settings CurrentSettings() noexcept;
void AssignSettings(const Settings& a_settings) noexcept;
