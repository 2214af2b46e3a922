#pragma once
// The hooked call sites judged as the start-up judges them (HookSites.h), from Starfield.exe on disk.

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

    // In kHookSites' order; a_function is an offset from the image base. Targets are addresses at
    // the preferred base. A branch out of the image is judged as into no code: another mod's jump
    // is written only at run time.
    [[nodiscard]] std::vector<SiteReading> read_sites(
        std::span<const std::byte> a_file, const REL::ImageLayout& a_layout, std::uint64_t a_function);
}
