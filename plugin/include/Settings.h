#pragma once
// The five switches of Brevanth.ini, each a byte holding 0 or 1, read without locks.

#include <cstdint>

extern std::uint8_t bDialogueTargetMustHaveHumanRace;
extern std::uint8_t bDialogueTargetMustHaveCrewKeyword;
extern std::uint8_t bDialogueTargetMustBePlayerTeammate;
extern std::uint8_t bDynamicallySwitchMenuModel;
extern std::uint8_t bLogging;
