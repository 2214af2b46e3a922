#pragma once
// The five switches of Brevanth.ini, each a byte holding 0 or 1, read without locks, and the one
// table of their keys and defaults.

#include <array>
#include <cstdint>
#include <string_view>

extern std::uint8_t bDialogueTargetMustHaveHumanRace;
extern std::uint8_t bDialogueTargetMustHaveCrewKeyword;
extern std::uint8_t bDialogueTargetMustBePlayerTeammate;
extern std::uint8_t bDynamicallySwitchMenuModel;
extern std::uint8_t bLogging;

// A key of the file: its name, its switch, and the value a reload starts the switch from (for
// bLogging: the value it takes when the file gives none).
struct SettingKey
{
    std::string_view name;
    std::uint8_t* setting;
    std::uint8_t reset;
};

// The five keys in the order a reload reads them. The four behaviour switches hold their reset
// values from load; bLogging is on from load, so the start-up is logged before the first reload.
inline constexpr std::array<SettingKey, 5> kSettingKeys{ {
    { "bLogging", &bLogging, 0 },
    { "bDialogueTargetMustHaveHumanRace", &bDialogueTargetMustHaveHumanRace, 1 },
    { "bDialogueTargetMustHaveCrewKeyword", &bDialogueTargetMustHaveCrewKeyword, 0 },
    { "bDialogueTargetMustBePlayerTeammate", &bDialogueTargetMustBePlayerTeammate, 0 },
    { "bDynamicallySwitchMenuModel", &bDynamicallySwitchMenuModel, 1 },
} };

// The reset value of the key named a_name; a name not in the table does not compile.
[[nodiscard]] consteval std::uint8_t ResetValue(std::string_view a_name)
{
    for (const auto& key : kSettingKeys) {
        if (key.name == a_name) {
            return key.reset;
        }
    }
    throw "no such key";
}
