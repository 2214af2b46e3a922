/*
 * Judges the places where the plugin hooks the game's code and words the outcome for the log and
 * for a message box. SiteInCode tests that a site lies in executable sections, and JudgeSite then
 * decodes the branch found there and sorts it by where it leads. The text functions take that
 * judgement, with the owner of a redirected target, and build their sentences from it. Nothing
 * here writes to game memory or keeps state between calls.
 */
#include "HookSites.h"

#include "RE/Ops.h"
#include "SFSE/Instructions.h"
#include "RuntimesText.h"
#include "VersionRecord.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Brevanth
{
    namespace
    {
        std::string SiteName(const HookSite& a_site)
        {
            // The identifier is printed in decimal and the offset in hexadecimal: offset 31 reads
            // as 138791+0x1F, followed by the hook in brackets.
            return fmt::format("the call site {}+0x{:X} ({})", RE::Ops::kMenuModelSetupID, a_site.offset, a_site.hook);
        }

        // Built at compile time. The test for a listed game version and the list of versions shown
        // to the user both read this one record, so they can't disagree.
        constexpr SFSE::PluginVersionData kRecord = MakeVersionRecord();

        // Where a redirected branch leads: in the log, the memory; in the box, whose code it is.
        std::string OwnerText(const TargetOwner& a_owner, bool a_inBox)
        {
            // A module's name serves both log and box. The no_module case leaves the switch, so
            // the last return also answers for a kind outside the enumeration.
            switch (a_owner.kind) {
            case TargetOwner::Kind::module:
                return a_owner.name;
            case TargetOwner::Kind::branch_pool:
                return a_inBox ? "another script-extender plugin (its code lies in the script extender's branch pool)"
                               : "the script extender's branch pool";
            case TargetOwner::Kind::no_module:
                break;
            }
            return a_inBox ? "another mod (its code lies in memory outside any module)" : "memory outside any module";
        }
    }

    // The offset counts from the image base. Both the first and the last byte are tested, so a
    // site that starts in code but runs on into a section that isn't executable is refused.
    bool SiteInCode(const REL::ImageLayout& a_layout, std::uint64_t a_siteOffset) noexcept
    {
        return REL::inside_executable_section(a_layout.sections, a_siteOffset) &&
            REL::inside_executable_section(a_layout.sections, a_siteOffset + sizeof(SiteBytes) - 1);
    }

    // Needs the run-time address of the bytes in a_site, because a relative branch is measured
    // from its own place. It never answers outside_code: that state has to come from a separate
    // test such as SiteInCode.
    SiteJudgement JudgeSite(const SiteBytes& a_bytes, std::uint64_t a_site, std::uint64_t a_base,
        const REL::ImageLayout& a_layout, ExecutableMemoryTest a_outside) noexcept
    {
        SFSE::detail::RelativeBranch branch;
        // Copied rather than cast, since a byte array promises neither the alignment nor the type
        // of the branch record.
        std::memcpy(&branch, a_bytes.data(), sizeof(branch));
        SiteBranch kind = SiteBranch::none;
        if (branch.opcode == SFSE::detail::kCallOpcode) {
            kind = SiteBranch::call;
        } else if (branch.opcode == SFSE::detail::kJumpOpcode) {
            kind = SiteBranch::jump;
        } else {
            return { SiteState::not_a_call };
        }
        const std::uint64_t target = branch.target(a_site);
        const std::uint64_t offset = target - a_base;  // wraps to a huge number below the base
        // The end is exclusive: with a size of 0x1000, offset 0xFFF is still inside the image and
        // 0x1000 is not. Inside it, the section alone separates game code from data.
        if (target >= a_base && offset < a_layout.size) {
            return { REL::inside_executable_section(a_layout.sections, offset) ? SiteState::game_code
                                                                               : SiteState::into_game_data,
                target, kind };
        }
        // The memory test runs only for targets outside the image. Without one, such a target
        // counts as into_no_code, so redirected is never claimed unproven.
        return { a_outside != nullptr && a_outside(target) ? SiteState::redirected : SiteState::into_no_code, target,
            kind };
    }

    std::string BytesText(std::span<const std::uint8_t> a_bytes)
    {
        std::string text;
        for (const auto byte : a_bytes) {
            // The separator depends on the text so far, so no space leads or trails: E8 and 0A
            // give "E8 0A", and an empty span gives an empty text.
            text += fmt::format("{}{:02X}", text.empty() ? "" : " ", byte);
        }
        return text;
    }

    std::string SiteErrorText(
        const HookSite& a_site, const SiteBytes& a_bytes, const SiteJudgement& a_judgement, const TargetOwner& a_owner)
    {
        // The first two states are answered early because they have no branch target to report.
        // The owner is used for the redirected state alone.
        if (a_judgement.state == SiteState::outside_code) {
            return fmt::format("{} lies outside the game's code", SiteName(a_site));
        }
        if (a_judgement.state == SiteState::not_a_call) {
            return fmt::format("{} holds {}: that is no call (E8)", SiteName(a_site), BytesText(a_bytes));
        }
        std::string where;
        // There is no default case, so a state added to the enumeration without a case here would
        // leave the reason empty at the end of the sentence.
        switch (a_judgement.state) {
        case SiteState::game_code:
            where = "into the game's code";
            break;
        case SiteState::redirected:
            where = fmt::format(
                "into {}: another mod has written it in place of the game's call", OwnerText(a_owner, false));
            break;
        case SiteState::into_game_data:
            where = "into the game's image but outside its code";
            break;
        case SiteState::into_no_code:
            where = "outside the game's image and into no committed, executable memory";
            break;
        case SiteState::outside_code:  // answered above
        case SiteState::not_a_call:
            break;
        }
        return fmt::format("{} holds {}: its {} leads to 0x{:X}, {}", SiteName(a_site), BytesText(a_bytes),
            a_judgement.branch == SiteBranch::jump ? "jump (E9)" : "call", a_judgement.target, where);
    }

    // Words a redirected site as a notice that the hook goes on, while SiteErrorText words the
    // same state as an error. The caller chooses between them.
    std::string SiteRedirectedText(const HookSite& a_site, const TargetOwner& a_owner)
    {
        return fmt::format("{} already calls into {}, not the game's code: another mod has hooked it, and Brevanth's "
                           "hook calls on to it",
            SiteName(a_site), OwnerText(a_owner, false));
    }

    std::string UnsupportedGameCodeText(const REL::Version& a_running, std::span<const TargetOwner> a_rewrittenBy)
    {
        const auto plugin = fmt::format("{}.{}", kPluginVersion.major(), kPluginVersion.minor());
        const auto running = ReleaseText(a_running);
        std::string what;
        std::string todo;
        // Evidence of another mod comes first, even when the game version is a listed one. Only
        // without it does the version decide between a mismatched library or modified files and a
        // game this release wasn't made for.
        if (!a_rewrittenBy.empty()) {
            std::vector<std::string> mods;
            bool unnamed = false;
            for (const auto& owner : a_rewrittenBy) {
                auto phrase = OwnerText(owner, true);
                // Duplicates are found by phrase, not by owner. Two sites that lead into the
                // branch pool give one entry, so the advice below speaks of "that mod".
                if (std::find(mods.begin(), mods.end(), phrase) == mods.end()) {
                    mods.push_back(std::move(phrase));
                }
                // Set once any owner lacks a module name, and kept. One module and one branch pool
                // target therefore give two phrases and also the advice on finding the unnamed
                // plugin.
                unnamed = unnamed || owner.kind != TargetOwner::Kind::module;
            }
            what = fmt::format("Another mod has changed the game code that Brevanth needs: where Brevanth hooks the "
                               "game, it found a jump into {} in place of the game's call.",
                ListText(mods, "and"));
            // The full stop belongs to the format, and the optional second sentence brings its own
            // leading space. Each branch must end its advice with a full stop, because the closing
            // text continues with a new sentence.
            todo = fmt::format("try the game without {}.{}", mods.size() == 1 ? "that mod" : "those mods",
                unnamed ? " To find it, take the other plugins out of Data\\SFSE\\Plugins one at a time." : "");
        } else if (ListsRuntime(kRecord, a_running)) {
            what = fmt::format("Brevanth {} is made for game version {}, but the game function it changes looks "
                               "different here. Either the address library does not belong to this game, or the "
                               "game's files are modified.",
                plugin, running);
            todo = fmt::format(
                "verify the game's files in Steam, and install the address library for exactly {}.", running);
        } else {
            what = fmt::format("This game's code is not what Brevanth {} was made for: the game function it changes "
                               "looks different in game version {}.",
                plugin, a_running.string());
            todo = fmt::format("install a Brevanth release made for game version {} (Brevanth {} is made for {}), or "
                               "remove Brevanth. If another mod changes the container menu's model, try the game "
                               "without that mod.",
                a_running.string(), plugin, RuntimesText(kRecord));
        }
        return fmt::format("{}\n\n"
                           "The game goes on without Brevanth: the container menu shows your own character, as it does "
                           "without Brevanth.\n\n"
                           "What to do: {} The log file \"{}.log\" names what was found.",
            what, todo, kDisplayName);
    }
}
