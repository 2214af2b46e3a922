#pragma once
// A 5-byte relative call in the game's code, read back before a hook replaces it.

#include "SFSE/Instructions.h"

#include <cstdint>

[[nodiscard]] inline std::uintptr_t CallTarget(std::uintptr_t a_site) noexcept
{
    return SFSE::detail::read_instruction<SFSE::detail::RelativeBranch>(a_site).target(a_site);
}
