#pragma once
// Reading game objects: a field at a byte offset, and a virtual called by its slot. The game's compiler has another C++
// object model, so game objects get no C++ virtuals: a slot is called as a plain function with the object first.

#include "RE/CallResult.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RE::detail
{
    template <class T>
    [[nodiscard]] inline T ReadAt(const void* a_object, std::size_t a_offset) noexcept
    {
        T value;
        // T is a pointer when the field holds one: its size is the size to read.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        std::memcpy(&value, static_cast<const std::byte*>(a_object) + a_offset, sizeof(T));
        return value;
    }

    // The address of the field at a_offset (for fields handed to the game by pointer).
    [[nodiscard]] inline void* AddressAt(const void* a_object, std::size_t a_offset) noexcept
    {
        return const_cast<std::byte*>(static_cast<const std::byte*>(a_object) + a_offset);
    }

    template <CallResult R, CallArgument... Args>
    inline R CallVirtual(const void* a_object, std::size_t a_slot, Args... a_args)
    {
        using Fn = R (*)(void*, Args...);
        const auto* table = ReadAt<const Fn*>(a_object, 0);
        return table[a_slot](const_cast<void*>(a_object), a_args...);
    }
}
