/*
 * Keeps the live settings in separate byte variables and copies them to and from one Settings
 * value.
 */
#include "Settings.h"

namespace
{
    // Being constexpr, it lets the variables below get their values before any dynamic
    // initialisation runs.
    constexpr Settings kReset = ResetSettings();
}

std::uint8_t bDialogueTargetMustHaveHumanRace = kReset.bDialogueTargetMustHaveHumanRace;
std::uint8_t bDialogueTargetMustHaveCrewKeyword = kReset.bDialogueTargetMustHaveCrewKeyword;
std::uint8_t bDialogueTargetMustBePlayerTeammate = kReset.bDialogueTargetMustBePlayerTeammate;
std::uint8_t bDynamicallySwitchMenuModel = kReset.bDynamicallySwitchMenuModel;
// Starts on by its own literal, not from the reset values.
std::uint8_t bLogging = 1;

Settings CurrentSettings() noexcept
{
    // Filled by position, so the order must follow the members of Settings.
    return { bLogging, bDialogueTargetMustHaveHumanRace, bDialogueTargetMustHaveCrewKeyword,
        bDialogueTargetMustBePlayerTeammate, bDynamicallySwitchMenuModel, false };
}

// iniMissing has no variable here and is not kept.
void AssignSettings(const Settings& a_settings) noexcept
{
    bDialogueTargetMustHaveHumanRace = a_settings.bDialogueTargetMustHaveHumanRace;
    bDialogueTargetMustHaveCrewKeyword = a_settings.bDialogueTargetMustHaveCrewKeyword;
    bDialogueTargetMustBePlayerTeammate = a_settings.bDialogueTargetMustBePlayerTeammate;
    bDynamicallySwitchMenuModel = a_settings.bDynamicallySwitchMenuModel;
    bLogging = a_settings.bLogging;
}
