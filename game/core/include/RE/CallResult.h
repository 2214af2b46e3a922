#pragma once
// What a call between the plugin and the game may pass and return: only values on which MSVC and MinGW agree (an
// integer, an enumeration, a pointer or a float; for a result also none). MSVC returns a class from a member function
// through a hidden pointer after `this` and its long double is a double; MinGW differs in both.

#include <type_traits>

namespace RE
{
    template <class T>
    concept CallArgument =
        std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_same_v<T, float>;

    template <class R>
    concept CallResult = std::is_void_v<R> || CallArgument<R>;
}
