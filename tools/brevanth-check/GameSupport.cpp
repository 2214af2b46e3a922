/*
 * Works out whether the script extender would accept the plugin's record on a given game version,
 * and words the refusal. judge_game_support looks through the game folder for an extender DLL
 * whose name, parsed by served_game, fits the version. It then runs judge_record under the rules
 * that newer_record_rules picks and fills the advice texts only when the answer is no. The DLL
 * found affects the wording, not the verdict.
 */
#include "GameSupport.h"

#include "ExtenderRules.h"

#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace check
{
    namespace
    {
        // The 1.15 games come with script extender 0.2.17 and later.
        constexpr REL::Version kFirstNewerRulesGame{ 1, 15, 0, 0 };
    }

    std::optional<REL::Version> served_game(std::string_view a_file)
    {
        constexpr std::string_view kPrefix = "sfse_";
        constexpr std::string_view kSuffix = ".dll";
        if (!a_file.starts_with(kPrefix) || !a_file.ends_with(kSuffix)) {
            return std::nullopt;
        }
        // The prefix ends in "_" and the suffix begins with ".", so they cannot overlap and the
        // length cannot wrap. "sfse_1_15_222.dll" leaves "1_15_222"; "sfse_.dll" leaves nothing
        // and fails at the first number.
        auto rest = a_file.substr(kPrefix.size(), a_file.size() - kPrefix.size() - kSuffix.size());
        REL::Version::value_type parts[3]{};
        for (std::size_t i = 0; i < 3; ++i) {
            // Also fails on a number too large for the version's part type, so such a name is
            // refused, not cut down.
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parts[i]);
            if (error != std::errc{} || end == rest.data()) {
                return std::nullopt;
            }
            rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
            if (i < 2) {
                if (!rest.starts_with('_')) {
                    return std::nullopt;
                }
                rest.remove_prefix(1);
            }
        }
        // Refuses anything behind the third number, such as a fourth part in "1_15_222_1".
        if (!rest.empty()) {
            return std::nullopt;
        }
        return REL::Version{ parts[0], parts[1], parts[2], 0 };
    }

    bool newer_record_rules(const REL::Version& a_game) noexcept
    {
        // The patch plays no part: 1.14.74 gives false, 1.15.0 and 2.0.0 give true.
        return a_game.major() > kFirstNewerRulesGame.major() ||
            (a_game.major() == kFirstNewerRulesGame.major() && a_game.minor() >= kFirstNewerRulesGame.minor());
    }

    GameSupport judge_game_support(
        const std::filesystem::path& a_game, const REL::Version& a_version, const SFSE::PluginVersionData& a_record)
    {
        GameSupport support;
        support.game = Brevanth::ReleaseText(a_version);
        // With an error code, a folder that cannot be opened gives an empty loop, and extenderFile
        // stays empty.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(a_game, error)) {
            const auto file = entry.path().filename().string();
            if (const auto served = served_game(file); served && Brevanth::ReleaseText(*served) == support.game) {
                support.extenderFile = file;
            }
        }
        // Only the 1.15 games' releases bind the shipped record to its list; elsewhere the record
        // checks say what a changed record meets. The address library cannot change it.
        const bool newer = newer_record_rules(a_version);
        // Passing true for the library keeps a missing one out of the findings. The newer rules
        // matter for address flags of 2: 2 & 3 is 2, independent by the older mask, but 2 & 5 is
        // 0, so the list must name the game.
        const auto found = judge_record(a_record, a_version, true, newer);
        support.supported = !newer || found.independent || found.listsRunning;
        if (!support.supported) {
            const auto version = REL::Version::unpack(a_record.pluginVersion);
            support.verdict = fmt::format("Brevanth {}.{} is made for game versions {}; this game is {}, and its "
                                          "script extender will not load Brevanth",
                version.major(), version.minor(), Brevanth::RuntimesText(a_record), support.game);
            // The remark about the extender's file is left out when none was found, as it would
            // have no name to give.
            support.text = fmt::format("{}{}: play game version {} with its script extender to use Brevanth {}.{}, or "
                                       "use a Brevanth release made for {}",
                support.verdict,
                support.extenderFile.empty()
                    ? std::string{}
                    : fmt::format(" ({} reads its record by the rules of the 1.15 games)", support.extenderFile),
                Brevanth::RuntimesText(a_record, Brevanth::ReleaseText, "or"), version.major(), version.minor(),
                support.game);
            support.first = fmt::format("Brevanth {}.{} cannot run on this version of the game ({}): it is made for "
                                        "game versions {}.",
                version.major(), version.minor(), support.game, Brevanth::RuntimesText(a_record));
            support.choices = fmt::format("Your choices: play game version {}, or wait for a Brevanth release made for "
                                          "{}. No file you can install changes this.",
                Brevanth::RuntimesText(a_record, Brevanth::ReleaseText, "or"), support.game);
        }
        return support;
    }
}
