#pragma once
// The host's own image: where it lies and the game version its version resource reports.

#include "GameVersion.h"

#include <cstddef>
#include <cstdint>

namespace sim
{
    [[nodiscard]] std::uintptr_t ImageBase();
    [[nodiscard]] std::size_t ImageSize();

    // The fixed version of the host's resource, which must agree with its ProductVersion text (the one the plugin
    // reads).
    [[nodiscard]] GameVersion ImageVersion();
}
