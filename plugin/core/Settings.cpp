#include "Settings.h"

std::uint8_t bDialogueTargetMustHaveHumanRace = ResetValue("bDialogueTargetMustHaveHumanRace");
std::uint8_t bDialogueTargetMustHaveCrewKeyword = ResetValue("bDialogueTargetMustHaveCrewKeyword");
std::uint8_t bDialogueTargetMustBePlayerTeammate = ResetValue("bDialogueTargetMustBePlayerTeammate");
std::uint8_t bDynamicallySwitchMenuModel = ResetValue("bDynamicallySwitchMenuModel");
std::uint8_t bLogging = 1;
