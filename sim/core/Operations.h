/*
 * Gathers the operations as static functions of a struct that has no data members, so the World
 * argument is how state reaches them. The helpers defined inline serve argument checking: Address
 * words a pointer for a message, ExpectZero tests an argument that should be 0, and ExpectForm and
 * ExpectReference look a raw pointer up in the world. The two lookups hand back null after a
 * fault, so an operation that uses them has to test the result before going on. The other
 * functions are only declared here, grouped by the source file that defines them.
 */
#pragma once
// The game's operations behind the identifiers and virtual slots, one file per domain; GameTables.cpp lists them. Each
// checks its arguments the way a caller could get them wrong and records a fault instead of crashing. Each takes its
// world first (the thunk passes the one its entry carries), then the game's arguments.

#include "Layout.h"
#include "World.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sim
{
    struct GameOps
    {
        // Formats the pointer's numeric value and never reads through it, so a null or wild
        // pointer can be named in a fault message too.
        static std::string Address(const void* a_pointer) { return Hex(reinterpret_cast<std::uintptr_t>(a_pointer)); }

        // Only the low 32 bits are defined when the caller passes a narrower type.
        static void ExpectZero(World& a_world, std::uint64_t a_value, const char* a_operation, int a_position)
        {
            // The cast drops the upper half, where a caller passing a 32-bit zero may leave
            // anything: 0x100000000 passes, while 0x100000001 is a fault. The message still gets
            // the whole 64-bit value.
            if (static_cast<std::uint32_t>(a_value) != 0) {
                a_world.Fault(
                    fmt::format("{}: argument {} should be 0 but is {}", a_operation, a_position, Hex(a_value)));
            }
        }

        // Looks up what the world knows of the pointer instead of trusting its type. The result is
        // null exactly when the fault was raised; a_operation and a_position only word the
        // message.
        static FormInfo* ExpectForm(World& a_world, const void* a_object, const char* a_operation, int a_position)
        {
            auto* info = a_world.InfoOf(a_object);
            if (info == nullptr) {
                a_world.Fault(fmt::format(
                    "{}: argument {} ({}) is no form of the game", a_operation, a_position, Address(a_object)));
            }
            return info;
        }

        // Follows the same contract as ExpectForm, but gives back the reference itself, typed,
        // where ExpectForm gives the world's record of the form.
        static GameReference* ExpectReference(
            World& a_world, const void* a_object, const char* a_operation, int a_position)
        {
            auto* ref = a_world.ReferenceOf(a_object);
            if (ref == nullptr) {
                a_world.Fault(fmt::format(
                    "{}: argument {} ({}) is no reference of the game", a_operation, a_position, Address(a_object)));
            }
            return ref;
        }

        // Forms (FormOps.cpp).
        static GameForm* FormByID(World& a_world, std::uint32_t a_formID);
        static std::uint8_t FormType(World& a_world, const GameForm* a_form);
        static const char* EditorID(World& a_world, const GameForm* a_form);
        static const char* ComponentName(World& a_world, const GameFullName* a_component);
        static const char* NativeFullName(World& a_world, const GameForm* a_form);
        static void* RuntimeCast(World& a_world, void* a_object, std::int32_t a_delta, void* a_source, void* a_target,
            std::int32_t a_isReference);

        // Fixed strings, menus and Scaleform variables (StringUiOps.cpp).
        static std::string_view PooledText(const GamePooledString* a_entry);
        static GameFixedString* MakeFixedString(
            World& a_world, GameFixedString* a_string, const char* a_text, std::uint64_t a_zero);
        static void ReleaseFixedString(World& a_world, GameFixedString* a_string);
        static bool MenuOpen(World& a_world, GameUI* a_ui, const GameFixedString* a_name);
        static const char* MenuName(World& a_world, const GameMenu* a_menu);
        static bool GetVariable(World& a_world, const GameMovieRoot* a_root, GameValue* a_value, const char* a_path);

        // References and actors (ActorOps.cpp).
        static void RefByHandle(World& a_world, const std::uint32_t* a_handle, GameReference** a_holder);
        static void ReleaseRef(World& a_world, GameReference* a_ref);
        // Has no return value: a_result is where the answer goes, and the reference arrives
        // through a pointer to its pointer.
        static void InDialogue(World& a_world, GameReference** a_ref, std::uint64_t a_zero1, std::uint64_t a_zero2,
            std::uint32_t* a_result);
        static float Distance(
            World& a_world, const GameReference* a_first, const GameReference* a_second, std::uint64_t a_zero);
        // The two zero arguments stand before the NPC and hold its place in the game's argument
        // order, so they cannot be dropped or moved behind it.
        static GameForm* Race(World& a_world, std::uint64_t a_zero1, std::uint64_t a_zero2, const GameBaseForm* a_npc);
        // As with Race, the argument that matters comes third, after two zeros.
        static bool Teammate(
            World& a_world, std::uint64_t a_zero1, std::uint64_t a_zero2, const GameReference* a_actor);
        static bool HasKeyword(World& a_world, const GameReference* a_ref, const GameForm* a_keyword);
        static void RemoveKeyword(World& a_world, GameReference* a_actor, GameForm* a_keyword);
        static void AddKeyword(World& a_world, GameReference* a_actor, GameForm* a_keyword);

        // Extra data (ExtraDataOps.cpp).
        static bool KnownList(World& a_world, const GameExtraList* a_list);
        static GameExtraData* ExtraData(World& a_world, const GameExtraList* a_list, std::uint32_t a_kind);
        // a_operation is a name for messages, as in the Expect helpers, and not one of the game's
        // arguments.
        static GameExtraList* ListOfLock(World& a_world, GameLock* a_lock, const char* a_operation);
        static void Lock(World& a_world, GameLock* a_lock);
        static void Unlock(World& a_world, GameLock* a_lock);

        // The load-game event and the menu-model function's callees (EventOps.cpp).
        static GameEventSource* LoadGameSource(World& a_world);
        static void RegisterSink(World& a_world, GameEventSource* a_source, void* a_sink);
        static void ReleaseSinks(World& a_world);
        static GameBaseForm* NpcForMenuModel(World& a_world, GameBaseForm* a_npc);
        static std::uint8_t StartMenuAnimations(World& a_world, GameReference* a_actor, GameBaseForm* a_keyword);
        static std::int32_t CopyWornArmour(World& a_world, GameReference* a_actor, std::uint64_t a_value);
    };
}
