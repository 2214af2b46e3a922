#pragma once
// How the plugin enters the game's functions. MSVC's x64 convention leaves much undefined that MinGW keeps tidy, so
// every game function and slot runs behind a thunk (GameThunk.S) as hostile as the convention allows: a fault for a
// misaligned stack, and garbage in home slots, above a narrow result and in volatile registers that carry no result.

#include "GameEntryLayout.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace sim
{
    class World;

    enum class Returns : std::uint32_t
    {
        nothing = GAME_RETURNS_NOTHING,
        byte = GAME_RETURNS_BYTE,
        dword = GAME_RETURNS_DWORD,
        qword = GAME_RETURNS_QWORD,
        float32 = GAME_RETURNS_FLOAT,
    };

    // Each entry declares its result's width where it is listed, checked against the host's function so the two cannot
    // drift. A host function takes its world first (the entry carries it, the thunk passes it); an entry without a
    // world (the extender's) passes the arguments as they are.
    struct GameEntry
    {
        const void* impl;
        Returns returns;
        std::uint32_t stackArguments;
        const char* name;
        World* world;  // none: the host's function takes only the caller's arguments
    };
    static_assert(offsetof(GameEntry, impl) == GAME_ENTRY_IMPL);
    static_assert(offsetof(GameEntry, returns) == GAME_ENTRY_RETURNS);
    static_assert(offsetof(GameEntry, stackArguments) == GAME_ENTRY_STACK_ARGS);
    static_assert(offsetof(GameEntry, name) == GAME_ENTRY_NAME);
    static_assert(offsetof(GameEntry, world) == GAME_ENTRY_WORLD);
    static_assert(sizeof(GameEntry) == GAME_ENTRY_SIZE);

    namespace detail
    {
        template <class T>
        constexpr Returns ReturnsOf()
        {
            if constexpr (std::is_void_v<T>) {
                return Returns::nothing;
            } else if constexpr (std::is_same_v<T, float>) {
                return Returns::float32;
            } else if constexpr (std::is_pointer_v<T> ||
                (sizeof(T) == 8 && (std::is_integral_v<T> || std::is_enum_v<T>))) {
                return Returns::qword;
            } else if constexpr (sizeof(T) == 4 && (std::is_integral_v<T> || std::is_enum_v<T>)) {
                return Returns::dword;
            } else {
                static_assert(sizeof(T) == 1 && (std::is_integral_v<T> || std::is_enum_v<T>),
                    "a game function returns nothing, a scalar or a pointer");
                return Returns::byte;
            }
        }

        template <class F>
        struct Signature;

        template <class R, class... Args>
        struct Signature<R (*)(Args...)>
        {
            static constexpr Returns returns = ReturnsOf<R>();
            static constexpr std::size_t arguments = sizeof...(Args);
        };

        // The thunk moves the arguments one place on, which would leave a floating-point one in the wrong register: the
        // game passes none.
        template <class R, class... Args>
        struct Signature<R (*)(World&, Args...)>
        {
            static_assert((!std::is_floating_point_v<Args> && ...), "a game function takes no floating-point value");
            static constexpr Returns returns = ReturnsOf<R>();
            static constexpr std::size_t arguments = sizeof...(Args);
        };
    }

    // a_world stays null for an entry bound later.
    template <Returns R, auto Impl>
    [[nodiscard]] GameEntry Entry(const char* a_name, World* a_world = nullptr)
    {
        using S = detail::Signature<decltype(Impl)>;
        static_assert(S::returns == R, "the declared result width is not that of the host's function");
        static_assert(S::arguments <= 4 + GAME_ENTRY_MAX_STACK_ARGS);
        return { reinterpret_cast<const void*>(Impl), R,
            static_cast<std::uint32_t>(S::arguments > 4 ? S::arguments - 4 : 0), a_name, a_world };
    }

    // A stub of the thunk's pool, the same for the same function and world. The name is copied.
    [[nodiscard]] const void* EnterThrough(const GameEntry& a_entry);
}
