#pragma once
// A hooked call site's former callee, kept as an address and called with the hook's own signature.

#include "RE/CallResult.h"

#include <cstdint>

namespace Brevanth
{
    // The game function a hooked site called before; the hook calls on through it.
    template <class Signature>
    struct DisplacedCallee;

    template <class R, class... Args>
    struct DisplacedCallee<R(Args...) noexcept>
    {
        static_assert(
            RE::CallResult<R>, "a game function returns nothing, an integer, an enumeration, a pointer or a float");

        std::uintptr_t address;

        R operator()(Args... a_args) const { return reinterpret_cast<R (*)(Args...)>(address)(a_args...); }
    };
}
