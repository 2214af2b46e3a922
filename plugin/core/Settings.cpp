#include "Settings.h"

// The values before the first reload.
std::uint8_t bDialogueTargetMustHaveHumanRace = 1;
std::uint8_t bDialogueTargetMustHaveCrewKeyword = 0;
std::uint8_t bDialogueTargetMustBePlayerTeammate = 0;
std::uint8_t bDynamicallySwitchMenuModel = 1;
std::uint8_t bLogging = 1;

const std::array<SettingKey, 5> kSettingKeys{ {
    { "bLogging", &bLogging, 0 },
    { "bDialogueTargetMustHaveHumanRace", &bDialogueTargetMustHaveHumanRace, 1 },
    { "bDialogueTargetMustHaveCrewKeyword", &bDialogueTargetMustHaveCrewKeyword, 0 },
    { "bDialogueTargetMustBePlayerTeammate", &bDialogueTargetMustBePlayerTeammate, 0 },
    { "bDynamicallySwitchMenuModel", &bDynamicallySwitchMenuModel, 1 },
} };
