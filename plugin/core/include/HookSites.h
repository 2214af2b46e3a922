#pragma once
// The three call sites of the menu-model function: whether each holds a 5-byte call into the game's code or into
// another mod's memory. Five bytes written over anything else would crash a changed game or cut another mod's jump
// out. Serves the start-up (in memory) and brevanth-check (in Starfield.exe).

#include "REL/AddressCheck.h"
#include "REL/Version.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Brevanth
{
    struct HookSite
    {
        std::uint32_t offset;   // from the start of the menu-model function
        std::string_view hook;  // the hook written there
    };

    // In the order the hooks are written.
    inline constexpr std::array<HookSite, 3> kHookSites{ {
        { 0x1B, "IsTESNPC" },
        { 0xE9, "CopyEquippedArmors" },
        { 0xC7, "InitAnimations" },
    } };

    // A CALL rel32 is 5 bytes: E8, then the displacement.
    using SiteBytes = std::array<std::uint8_t, 5>;

    enum class SiteBranch
    {
        none,  // neither a call nor a jump
        call,  // E8: what the game has at each site
        jump   // E9: another mod's hook written as a jump, or a game whose code differs
    };

    // Where a site's branch leads, or why it was not followed.
    enum class SiteState
    {
        outside_code,    // the site's own 5 bytes do not lie in an executable section of the image
        game_code,       // into an executable section of the game's image
        redirected,      // out of the image into committed, executable memory: another mod's code
        not_a_call,      // the first byte is neither E8 nor E9
        into_game_data,  // into the game's image outside its executable sections
        into_no_code     // out of the image into memory that is not committed and executable
    };

    struct SiteJudgement
    {
        SiteState state;
        std::uint64_t target{ 0 };  // where the branch leads (0 when it is none)
        SiteBranch branch{ SiteBranch::none };
    };

    // Only sites inside an executable section are read.
    [[nodiscard]] bool SiteInCode(const REL::ImageLayout& a_layout, std::uint64_t a_siteOffset) noexcept;

    // Whether an address outside the game's image lies in committed, executable memory.
    using ExecutableMemoryTest = bool (*)(std::uint64_t a_address);

    // a_outside answers for targets outside the image; null (offline, where no other mod's memory exists) answers no.
    [[nodiscard]] SiteJudgement JudgeSite(const SiteBytes& a_bytes, std::uint64_t a_site, std::uint64_t a_base,
        const REL::ImageLayout& a_layout, ExecutableMemoryTest a_outside) noexcept;

    // A call into the game's code, or into another mod's hook that the plugin's hook calls on to.
    [[nodiscard]] constexpr bool Hookable(const SiteJudgement& a_judgement) noexcept
    {
        return a_judgement.branch == SiteBranch::call &&
            (a_judgement.state == SiteState::game_code || a_judgement.state == SiteState::redirected);
    }

    // A jump into another mod's code where the game has its call: that mod rewrote the site, and a
    // hook written over it would cut the mod out.
    [[nodiscard]] constexpr bool RewrittenByAnotherMod(const SiteJudgement& a_judgement) noexcept
    {
        return a_judgement.branch == SiteBranch::jump && a_judgement.state == SiteState::redirected;
    }

    // What holds a target outside the game's image.
    struct TargetOwner
    {
        enum class Kind
        {
            module,       // a loaded module: name is its file name
            branch_pool,  // the script extender's branch pool, where its plugins' stubs and detours lie
            no_module     // other memory of no module
        };
        Kind kind{ Kind::no_module };
        std::string name;
    };

    // "E8 12 34 56 78"
    [[nodiscard]] std::string BytesText(std::span<const std::uint8_t> a_bytes);

    // The error line of a failing site: "the call site 138791+0x1B (IsTESNPC) holds E9 …: …"
    // (for outside_code, where the bytes were not read: "… lies outside the game's code").
    // a_owner holds the target of a redirected branch.
    [[nodiscard]] std::string SiteErrorText(const HookSite& a_site, const SiteBytes& a_bytes,
        const SiteJudgement& a_judgement, const TargetOwner& a_owner = {});

    // The info line of a call another mod redirected into a_owner's code.
    [[nodiscard]] std::string SiteRedirectedText(const HookSite& a_site, const TargetOwner& a_owner);

    // The box when a site fails: the game goes on without the plugin. The cause it names is the owners in a_rewrittenBy
    // (empty offline) when there are any; else, in a version the plugin is made for, the address library or the game's
    // files; in another version, the version.
    [[nodiscard]] std::string UnsupportedGameCodeText(
        const REL::Version& a_running, std::span<const TargetOwner> a_rewrittenBy);

    // The line written after the failing sites' lines, before the box.
    inline constexpr std::string_view kDormantText =
        "no hook is written; Brevanth stays dormant and the game runs as without it";
}
