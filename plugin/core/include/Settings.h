#pragma once
// The five switches of Brevanth.ini: a reload's value, the table of keys and defaults, and the current value, published
// whole.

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
    bool iniMissing;  // the file was not there: every switch holds its default

    bool operator==(const Settings&) const = default;
};

// A key of the file: its name, its switch, and the value a reload starts the switch from.
struct SettingKey
{
    std::string_view name;
    std::uint8_t Settings::*setting;
    std::uint8_t byDefault;
};

// In the order a reload reads them. bLogging defaults to 0: a file without it, or no file, turns logging off
// (ReadSettings has all of bLogging's rules).
inline constexpr std::array<SettingKey, 5> kSettingKeys{ {
    { "bLogging", &Settings::bLogging, 0 },
    { "bDialogueTargetMustHaveHumanRace", &Settings::bDialogueTargetMustHaveHumanRace, 1 },
    { "bDialogueTargetMustHaveCrewKeyword", &Settings::bDialogueTargetMustHaveCrewKeyword, 0 },
    { "bDialogueTargetMustBePlayerTeammate", &Settings::bDialogueTargetMustBePlayerTeammate, 0 },
    { "bDynamicallySwitchMenuModel", &Settings::bDynamicallySwitchMenuModel, 1 },
} };

[[nodiscard]] consteval Settings DefaultSettings()
{
    Settings settings{};
    for (const auto& key : kSettingKeys) {
        settings.*key.setting = key.byDefault;
    }
    return settings;
}

// A game load on one thread assigns while a hook on another reads, so the switches are one atomic word: a reader gets
// one reload's five, never a mix, and a relaxed load costs what a plain read does. From load the behaviour switches
// hold their defaults and bLogging 1 (ReadSettings says why).

// The switches as the plugin holds them now (iniMissing false): a set-up reads them once.
[[nodiscard]] Settings CurrentSettings() noexcept;
// Publishes a reload's value whole (iniMissing is not kept).
void AssignSettings(const Settings& a_settings) noexcept;
// bLogging == 1 now: the gate of the plugin's own lines.
[[nodiscard]] bool LoggingOn() noexcept;
