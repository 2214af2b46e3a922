#pragma once
// Every line the plugin writes, "[<origin>] <text>": its origin, its level and its format. README.md
// and the tests quote these texts word for word, typos included ("IsTakeAllButonVisible"), and
// brevanth-check reads the log by them, so a change here is a change of what players, the tests and
// the check read. The origins are the names the log has always given. Portable.

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

enum class LogLevel
{
    info,
    error,
};

// One line: the format's fields are checked against Fields when the entry is made.
template <class... Fields>
struct LogEntry
{
    std::string_view origin;
    LogLevel level;
    fmt::format_string<Fields...> format;

    [[nodiscard]] constexpr std::string_view Format() const noexcept
    {
        const fmt::string_view format_view = format;
        return { format_view.data(), format_view.size() };
    }
};

// The origins several lines share or brevanth-check reads; a line of its own carries its origin itself.
namespace LogOrigin
{
    inline constexpr std::string_view kStartUp = "HandleOnPostDataLoad";
    inline constexpr std::string_view kStaticForms = "LoadStaticVariables";
    inline constexpr std::string_view kReload = "ReloadSettings";
    inline constexpr std::string_view kMenuModel = "IsTESNPC";         // hook 1
    inline constexpr std::string_view kArmour = "CopyEquippedArmors";  // hook 2
    inline constexpr std::string_view kFace = "InitAnimations";        // hook 3
    inline constexpr std::string_view kMenuVariable = "GetAS3VariableAsString";
}

namespace LogCatalogue
{
    using enum LogLevel;

    // The load call and the post-data-load start-up.
    inline constexpr LogEntry<> kNoGameHandle{ "SFSEPlugin_Load", error,
        "Starfield.exe handle couldn't be acquired, shutting down" };
    inline constexpr LogEntry<> kPostDataLoad{ LogOrigin::kStartUp, info, "kPostDataLoad" };
    inline constexpr LogEntry<> kStartedUpAlready{ LogOrigin::kStartUp, info, "exiting | start-up already done" };
    inline constexpr LogEntry<> kStaticFormsFailed{ LogOrigin::kStartUp, error,
        "static variables couldn't be loaded; shutting down" };

    // A game form the plugin needs is missing (its name).
    inline constexpr LogEntry<std::string_view> kFormMissing{ LogOrigin::kStaticForms, error, "{} is nullptr" };

    // A reload of the settings: the file is missing, logging turns on, the summary of "<key>: <0|1>"
    // lines, logging turns off.
    inline constexpr LogEntry<> kIniMissing{ LogOrigin::kReload, info, "Brevanth.ini doesn't exist" };
    inline constexpr LogEntry<> kLoggingOn{ LogOrigin::kReload, info, "logging has been turned on" };
    inline constexpr LogEntry<> kSummaryStart{ LogOrigin::kReload, info, "reloaded settings >>>>>" };
    inline constexpr LogEntry<std::string_view, unsigned> kSummarySetting{ LogOrigin::kReload, info, "{}: {}" };
    inline constexpr LogEntry<> kSummaryEnd{ LogOrigin::kReload, info, "<<<<< reloaded settings" };
    inline constexpr LogEntry<> kLoggingOff{ LogOrigin::kReload, info, "logging has been turned off" };

    // A call site another mod already jumps from, into code the hooks can follow (its description).
    inline constexpr LogEntry<std::string_view> kSiteRedirected{ "CheckHookSites", info, "{}" };

    // Hook 1's decision: its exits, each candidate tested (its descriptor and reason code), the switch.
    inline constexpr LogEntry<> kMenuNotOpen{ LogOrigin::kMenuModel, error, "exiting | IsMenuOpen" };
    inline constexpr LogEntry<> kTakeAllButtonHidden{ LogOrigin::kMenuModel, info, "exiting | IsTakeAllButonVisible" };
    inline constexpr LogEntry<> kNoPlayerBase{ LogOrigin::kMenuModel, error,
        "exiting | thePlayerActorBase is nullptr" };
    inline constexpr LogEntry<> kNoHighActors{ LogOrigin::kMenuModel, error, "exiting | HighActors.size == 0" };
    inline constexpr LogEntry<std::string_view, std::uint32_t> kSkippingCandidate{ LogOrigin::kMenuModel, info,
        "  --->  skipping HighActor {} | InvalidDialogueTargetReason: {}" };
    inline constexpr LogEntry<std::string_view, std::uint32_t> kSelectingCandidate{ LogOrigin::kMenuModel, info,
        "  --->  selecting HighActor {} | InvalidDialogueTargetReason: {}" };
    inline constexpr LogEntry<> kNoDialogueTarget{ LogOrigin::kMenuModel, error,
        "exiting | PlayerDialogueTarget is nullptr" };
    inline constexpr LogEntry<> kNoTargetBase{ LogOrigin::kMenuModel, error,
        "exiting | PlayerDialogueTargetActorBase is nullptr" };
    inline constexpr LogEntry<std::string_view> kModelSwitched{ LogOrigin::kMenuModel, info,
        "switching DialogueTarget model to PlayerDialogueTargetActorBase {}" };

    // Hooks 2 and 3: the actor the game gives is null, the selection is not usable (its validity
    // code), or the hook acts (on the actor's descriptor).
    inline constexpr LogEntry<> kArmourActorMissing{ LogOrigin::kArmour, error, "exiting | thePlayerActor is nullptr" };
    inline constexpr LogEntry<std::uint32_t> kArmourModelInvalid{ LogOrigin::kArmour, info,
        "exiting | MenuModel is invalid: {}" };
    inline constexpr LogEntry<std::string_view> kArmourSwitched{ LogOrigin::kArmour, info,
        "switching MenuModel inventory of Actor {}" };
    inline constexpr LogEntry<> kFaceActorMissing{ LogOrigin::kFace, error, "exiting | theMenuActor is nullptr" };
    inline constexpr LogEntry<std::uint32_t> kFaceModelInvalid{ LogOrigin::kFace, info,
        "exiting | MenuModel is invalid: {}" };
    inline constexpr LogEntry<std::string_view> kFaceSwitched{ LogOrigin::kFace, info,
        "switching facial expression of MenuActor {} to AnimFaceArchetypeNeutral" };
    inline constexpr LogEntry<std::string_view, std::string_view> kFaceKeywordRemoved{ "RemoveAllAnimFaceArchetypes",
        info, "  --->  removing Keyword {} from Actor {}" };

    // The small questions put to the game, when the game answers nothing.
    inline constexpr LogEntry<> kFullNameNativeNoForm{ "GetTESFullNameNative", error, "theForm is nullptr" };
    inline constexpr LogEntry<> kFullNameNoForm{ "GetTESFullName", error, "theForm is nullptr" };
    inline constexpr LogEntry<> kReferenceNameNoRef{ "GetReferenceName", error, "theRef is nullptr" };
    inline constexpr LogEntry<std::string_view> kMenuMissing{ "GetMenu", error,
        "theMenu with sMenuName [{}] is nullptr." };
    inline constexpr LogEntry<std::string_view> kMenuRootMissing{ "GetMenuRoot", error,
        "theMenu.root couldn't be found for IMenu at address: {}" };
    inline constexpr LogEntry<std::string_view> kVariableNoMenu{ LogOrigin::kMenuVariable, error,
        "theMenu is nullptr for MenuName: {}" };
    inline constexpr LogEntry<std::string_view> kVariableNoRoot{ LogOrigin::kMenuVariable, error,
        "menuRoot is nullptr for IMenu at address: {}" };
    inline constexpr LogEntry<> kVariableNotFound{ LogOrigin::kMenuVariable, error, "bVarFound is false" };
    inline constexpr LogEntry<> kVariableNullText{ LogOrigin::kMenuVariable, error, "ch is nullptr" };
    inline constexpr LogEntry<> kVariableNullInnerText{ LogOrigin::kMenuVariable, error, "ch2 is nullptr" };
    inline constexpr LogEntry<> kVariableEmpty{ LogOrigin::kMenuVariable, error, "returning empty string" };
    inline constexpr LogEntry<> kHandleLookupMisused{ "LookupREFRByHandle", error, "function parameter error" };
}

// The box that ends the game when a form the plugin needs is missing.
inline constexpr std::string_view kStaticFormsBox = "ERROR: LoadStaticVariables()";

// The fields of a_text when it is a_entry's format filled in, else nothing. A field runs to the
// last place the literal after it is found, as a descriptor may hold that literal itself.
template <class... Fields>
[[nodiscard]] constexpr std::optional<std::array<std::string_view, sizeof...(Fields)>> MatchLogText(
    const LogEntry<Fields...>& a_entry, std::string_view a_text) noexcept
{
    std::string_view format = a_entry.Format();
    std::array<std::string_view, sizeof...(Fields)> fields{};
    const auto head = format.find("{}");
    const std::string_view prefix = format.substr(0, head);
    if (!a_text.starts_with(prefix)) {
        return std::nullopt;
    }
    if (head == std::string_view::npos) {
        return a_text == prefix ? std::optional{ fields } : std::nullopt;
    }
    a_text.remove_prefix(prefix.size());
    format.remove_prefix(head + 2);
    for (std::size_t field = 0; field < fields.size(); ++field) {
        const auto next = format.find("{}");
        const std::string_view literal = format.substr(0, next);
        if (next == std::string_view::npos) {
            if (!a_text.ends_with(literal)) {
                return std::nullopt;
            }
            fields[field] = a_text.substr(0, a_text.size() - literal.size());
            return fields;
        }
        const auto at = a_text.rfind(literal);
        if (at == std::string_view::npos) {
            return std::nullopt;
        }
        fields[field] = a_text.substr(0, at);
        a_text.remove_prefix(at + literal.size());
        format.remove_prefix(next + 2);
    }
    return std::nullopt;
}
