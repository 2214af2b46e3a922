#pragma once
// The game's fixed string: one pointer into its string pool, made and released by game functions.

#include <cstdint>

namespace RE
{
    struct FixedString
    {
        const void* entry{ nullptr };
    };
    static_assert(sizeof(FixedString) == 8);
}
