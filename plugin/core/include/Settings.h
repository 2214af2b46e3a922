#pragma once
// The five switches of Brevanth.ini, each a byte holding 0 or 1, read without locks.

#include <array>
#include <cstdint>
#include <string_view>

extern std::uint8_t bDialogueTargetMustHaveHumanRace;
extern std::uint8_t bDialogueTargetMustHaveCrewKeyword;
extern std::uint8_t bDialogueTargetMustBePlayerTeammate;
extern std::uint8_t bDynamicallySwitchMenuModel;
extern std::uint8_t bLogging;

// A key of the file: its name, its switch, and the value a reload starts the switch from
// (for bLogging: the value it takes when the file gives none).
struct SettingKey
{
    std::string_view name;
    std::uint8_t* setting;
    std::uint8_t reset;
};

// The five keys in the order a reload reads them.
extern const std::array<SettingKey, 5> kSettingKeys;
