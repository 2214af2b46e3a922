/*
 * Judges whether a place in the game's code holds a call that can be hooked, and words the
 * outcome. SiteInCode answers whether the place lies in executable code at all; JudgeSite then
 * works on a copy of its bytes and never returns outside_code itself. The text functions take the
 * site and that judgement and only build strings.
 */
#include "HookSites.h"

#include "RE/Ops.h"
#include "SFSE/Instructions.h"
#include "VersionRecord.h"

#include <cstring>

#include <fmt/format.h>

namespace Brevanth
{
    namespace
    {
        std::string SiteName(const HookSite& a_site)
        {
            return fmt::format("the call site {}+0x{:X} ({})", RE::Ops::kMenuModelSetupID, a_site.offset, a_site.hook);
        }

        // "1.14.70 and 1.14.74": the game versions the record lists.
        std::string MadeForText()
        {
            constexpr auto record = MakeVersionRecord();
            std::string text;
            for (const auto packed : record.compatibleRuntimes) {
                // A zero entry ends the list, so the unused rest of the array is not printed as
                // versions.
                if (packed == 0) {
                    break;
                }
                const auto version = REL::Version::unpack(packed);
                text += fmt::format(
                    "{}{}.{}.{}", text.empty() ? "" : " and ", version.major(), version.minor(), version.patch());
            }
            return text;
        }
    }

    bool SiteInCode(const REL::ImageLayout& a_layout, std::uint64_t a_siteOffset) noexcept
    {
        // Tests the first and the last byte, so a site that starts in code but runs past its end
        // is refused. The minus one lets a site end exactly on the section's last byte.
        return REL::inside_executable_section(a_layout.sections, a_siteOffset) &&
            REL::inside_executable_section(a_layout.sections, a_siteOffset + sizeof(SiteBytes) - 1);
    }

    // Sorts the call by where it leads. Inside the image, an executable section gives game_code
    // and anything else into_game_data; outside it, a_outside decides between redirected and
    // into_no_code. a_site and a_base must be addresses in the same address space, while the
    // section test takes the offset from the base.
    SiteJudgement JudgeSite(const SiteBytes& a_bytes, std::uint64_t a_site, std::uint64_t a_base,
        const REL::ImageLayout& a_layout, ExecutableMemoryTest a_outside) noexcept
    {
        SFSE::detail::RelativeBranch call;
        // Copied rather than cast, since a byte array promises neither the alignment nor the type
        // of the branch structure.
        std::memcpy(&call, a_bytes.data(), sizeof(call));
        if (call.opcode != SFSE::detail::kCallOpcode) {
            return { SiteState::not_a_call };
        }
        // The displacement counts from the end of the five-byte call: at site 0x1000, a
        // displacement of 0x20 leads to 0x1025.
        const std::uint64_t target = call.target(a_site);
        const std::uint64_t offset = target - a_base;  // wraps to a huge number below the base
        // The size is exclusive: with base 0x140000000 and size 0x1000, target 0x140001000 is
        // already outside.
        if (target >= a_base && offset < a_layout.size) {
            return { REL::inside_executable_section(a_layout.sections, offset) ? SiteState::game_code
                                                                               : SiteState::into_game_data,
                target };
        }
        // Without a test function, a target outside the image counts as into_no_code.
        return { a_outside != nullptr && a_outside(target) ? SiteState::redirected : SiteState::into_no_code, target };
    }

    std::string BytesText(std::span<const std::uint8_t> a_bytes)
    {
        std::string text;
        for (const auto byte : a_bytes) {
            // Two digits a byte, parted by spaces: 0xE8 and 0x0A give "E8 0A".
            text += fmt::format("{}{:02X}", text.empty() ? "" : " ", byte);
        }
        return text;
    }

    std::string SiteErrorText(const HookSite& a_site, const SiteBytes& a_bytes, const SiteJudgement& a_judgement)
    {
        // Answered before a_bytes is used, so the bytes have no bearing on this message.
        if (a_judgement.state == SiteState::outside_code) {
            return fmt::format("{} lies outside the game's code", SiteName(a_site));
        }
        std::string why;
        switch (a_judgement.state) {
        case SiteState::not_a_call:
            why = "that is no call (E8)";
            break;
        case SiteState::into_game_data:
            why =
                fmt::format("its call leads to 0x{:X}, into the game's image but outside its code", a_judgement.target);
            break;
        case SiteState::into_no_code:
            why = fmt::format(
                "its call leads to 0x{:X}, outside the game's image and into no committed, executable memory",
                a_judgement.target);
            break;
        // These states are no errors here; the wording only keeps the sentence whole if one is
        // passed in.
        case SiteState::outside_code:  // answered above
        case SiteState::game_code:
        case SiteState::redirected:
            why = "which can be hooked";
            break;
        }
        return fmt::format("{} holds {}: {}", SiteName(a_site), BytesText(a_bytes), why);
    }

    std::string SiteRedirectedText(const HookSite& a_site, std::string_view a_module)
    {
        return fmt::format("{} already calls into {}, not the game's code: another mod has hooked it, and Brevanth's "
                           "hook calls on to it",
            SiteName(a_site), a_module.empty() ? std::string_view("memory outside any module") : a_module);
    }

    std::string UnsupportedGameCodeText(const REL::Version& a_running)
    {
        // The numbered fields let one argument appear several times. They follow the argument
        // list: 0 and 1 are the plugin's version, 2 the running game, 3 the supported versions, 4
        // the log's base name. A new argument belongs at the end, or the numbers shift.
        return fmt::format("This game's code is not what Brevanth {0}.{1} was made for: the game function it changes "
                           "looks different in game version {2}.\n\n"
                           "The game goes on without Brevanth: the container menu shows your own character, as it does "
                           "without the mod.\n\n"
                           "What to do: install a Brevanth release made for game version {2} (Brevanth {0}.{1} is made "
                           "for {3}), or remove Brevanth. "
                           "If another mod changes the container menu's model, try the game without that mod. The log "
                           "file \"{4}.log\" names what "
                           "was found.",
            kPluginVersion.major(), kPluginVersion.minor(), a_running.string(), MadeForText(), kDisplayName);
    }
}
