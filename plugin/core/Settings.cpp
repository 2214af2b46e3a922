#include "Settings.h"

std::uint8_t bDialogueTargetMustHaveHumanRace = 1;
std::uint8_t bDialogueTargetMustHaveCrewKeyword = 0;
std::uint8_t bDialogueTargetMustBePlayerTeammate = 0;
std::uint8_t bDynamicallySwitchMenuModel = 1;
std::uint8_t bLogging = 1;
