#pragma once
// A 5-byte relative call in the game's code: E8, then a signed 32-bit displacement.

#include <cstdint>
#include <cstring>

// The function the call at a_site calls: a_site + 5 + the displacement at a_site + 1.
[[nodiscard]] inline std::uintptr_t CallTarget(std::uintptr_t a_site) noexcept
{
    std::int32_t displacement;
    std::memcpy(&displacement, reinterpret_cast<const void*>(a_site + 1), sizeof(displacement));
    return a_site + 5 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
}
