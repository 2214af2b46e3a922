#pragma once
// What a call between the plugin and the game may pass and return. The game is built with MSVC,
// which returns a class type from a member function through a hidden pointer passed after `this`,
// where MinGW returns a small one in RAX, and whose long double is a double in XMM0 where MinGW's
// is 80 bits; so every table that calls the game (the operation table, the virtual slots, the
// displaced callees) accepts only the values on which both compilers agree: an integer (bool
// among them), an enumeration, a pointer or a float, and for a result also none.

#include <type_traits>

namespace RE
{
    template <class T>
    concept CallArgument =
        std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_same_v<T, float>;

    template <class R>
    concept CallResult = std::is_void_v<R> || CallArgument<R>;
}
