#pragma once
// What a call between the plugin and the game may return. The game is built with MSVC, which
// returns a class type from a member function through a hidden pointer passed after `this`, where
// MinGW returns a small one in RAX; so every table that calls the game (the operation table, the
// virtual slots, the displaced callees) accepts only results on which both compilers agree: none,
// a number, an enumeration or a pointer.

#include <type_traits>

namespace RE
{
    template <class R>
    concept CallResult = std::is_void_v<R> || std::is_arithmetic_v<R> || std::is_enum_v<R> || std::is_pointer_v<R>;
}
