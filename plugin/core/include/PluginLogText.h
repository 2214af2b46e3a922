#pragma once
// The plugin's log texts that README.md and the tests quote word for word, typos included
// ("IsTakeAllButonVisible"): this header is their source, and a change here is a change of what
// players and the tests read. Texts with "{}" are format strings.

#include <string_view>

namespace LogText
{
    // The container menu's model set-up (hook 1, then hooks 2 and 3).
    inline constexpr std::string_view kMenuNotOpen = "exiting | IsMenuOpen";
    inline constexpr std::string_view kTakeAllButtonHidden = "exiting | IsTakeAllButonVisible";
    inline constexpr std::string_view kNoHighActors = "exiting | HighActors.size == 0";
    inline constexpr std::string_view kNoDialogueTarget = "exiting | PlayerDialogueTarget is nullptr";
    inline constexpr std::string_view kSkippingCandidate =
        "  --->  skipping HighActor {} | InvalidDialogueTargetReason: {}";
    inline constexpr std::string_view kSelectingCandidate =
        "  --->  selecting HighActor {} | InvalidDialogueTargetReason: {}";
    inline constexpr std::string_view kMenuModelInvalid = "exiting | MenuModel is invalid: {}";

    // The start-up: a game form the plugin needs is missing, and the box that then ends the game.
    inline constexpr std::string_view kFormMissing = "{} is nullptr";
    inline constexpr std::string_view kStaticFormsBox = "ERROR: LoadStaticVariables()";

    // A reload of the settings: the function its lines name, and its texts.
    inline constexpr std::string_view kReloadFunction = "ReloadSettings";
    inline constexpr std::string_view kIniMissing = "Brevanth.ini doesn't exist";
    inline constexpr std::string_view kLoggingOn = "logging has been turned on";
    inline constexpr std::string_view kSummaryStart = "reloaded settings >>>>>";
    inline constexpr std::string_view kSummaryEnd = "<<<<< reloaded settings";
    inline constexpr std::string_view kLoggingOff = "logging has been turned off";
}
