#pragma once
// The three hooked call sites as the plugin's start-up will find them, read from Starfield.exe on
// disk: the same judgement (HookSites.h), with the file standing in for the loaded image.

#include "HookSites.h"
#include "REL/AddressCheck.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace check
{
    struct SiteReading
    {
        const Brevanth::HookSite* site;
        Brevanth::SiteBytes bytes{};  // all zero for outside_code: nothing was read
        Brevanth::SiteJudgement judged;
    };

    // Each site of kHookSites, in that order, for the hooked function at a_function (its offset
    // from the image base, as the address library gives it). Targets are addresses of the image
    // loaded at its preferred base. No memory outside the image exists in a file, so a branch that
    // leads out of it is judged as into no code: another mod's jump is written only at run time.
    [[nodiscard]] std::vector<SiteReading> read_sites(
        std::span<const std::byte> a_file, const REL::ImageLayout& a_layout, std::uint64_t a_function);
}
