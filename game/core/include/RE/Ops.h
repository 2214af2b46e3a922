#pragma once
// The game's operations and data by address-library identifier, with their argument orders. Each entry resolves once,
// on first use; game functions use the plain Windows x64 calling convention.

#include "RE/CallResult.h"
#include "REL/ID.h"

#include <cstdint>

namespace Events
{
    struct TESLoadGameEvent;
}

namespace RE
{
    struct Actor;
    struct BGSKeyword;
    struct ExtraDataList;
    struct ExtraNameEntry;
    struct FixedString;
    struct LoadedDataRegistry;
    struct ProcessRegistry;
    struct TESForm;
    struct TESNPC;
    struct TESObjectREFR;
    struct TESRace;
    struct UI;
    template <class T>
    struct NiPointer;
    template <class Event>
    struct BSTEventSource;
    template <class Event>
    struct BSTEventSink;
}

namespace RE::Ops
{
    // Each entry keeps its address in the one shared cell of REL::SharedRelocation: resolved on
    // first use, read afterwards.
    template <std::uint64_t Id, class Signature>
    struct Function;

    template <std::uint64_t Id, class R, class... Args>
    struct Function<Id, R(Args...)>
    {
        static_assert(
            CallResult<R>, "a game function returns nothing, an integer, an enumeration, a pointer or a float");
        static_assert((CallArgument<Args> && ...), "a game function takes integers, enumerations, pointers or floats");

        static constexpr std::uint64_t id = Id;

        [[nodiscard]] static std::uintptr_t address()
        {
            return reinterpret_cast<std::uintptr_t>(REL::SharedRelocation<R(Args...), Id>::cell());
        }

        R operator()(Args... a_args) const { return REL::SharedRelocation<R(Args...), Id>::cell()(a_args...); }
    };

    // A game variable of type T; get() is its address.
    template <std::uint64_t Id, class T>
    struct Variable
    {
        static constexpr std::uint64_t id = Id;

        [[nodiscard]] static T* get() { return REL::SharedRelocation<T, Id>::cell(); }
    };

    // One entry a line: FUNCTION(name, identifier, signature) or VARIABLE(name, identifier, type). The table makes both
    // the entries and kResolved. Game* names are the game's own, unchecked, in its argument order; the plain names
    // belong to the plugin's checked wrappers (Brevanth::LookupREFRByHandle, GetDistance, GetRace) and globals
    // (UISingleton).
// clang-format off
#define RE_OPS_TABLE(FUNCTION, VARIABLE) \
    /* Forms and references. */ \
    FUNCTION(GameLookupFormByID, 86125, TESForm*(std::uint32_t a_formID)) \
    FUNCTION(GameLookupREFRByHandle, 72986, void(const std::uint32_t* a_handle, NiPointer<TESObjectREFR>* a_out)) \
    FUNCTION(GameReleaseREFR, 35164, void(TESObjectREFR* a_ref)) \
    FUNCTION(GameGetFullNameNative, 86218, const char*(TESForm* a_form)) \
    /* (object, offset 0, source type, target type, 0: a pointer cast) -> object or null. */ \
    FUNCTION(GameRuntimeCast, 211916, \
        void*(void* a_object, std::int32_t a_offset, const void* a_from, const void* a_to, \
            std::int32_t a_isReference)) \
    FUNCTION(GameGetExtraDataOfKind, 83208, ExtraNameEntry*(ExtraDataList* a_list, std::uint32_t a_kind)) \
    FUNCTION(GameLockExtraList, 178605, void(void* a_lock)) \
    FUNCTION(GameUnlockExtraList, 178609, void(void* a_lock)) \
    /* Actors. */ \
    FUNCTION(GameIsInDialogueWithPlayer, 108949, \
        void(TESObjectREFR* const* a_ref, std::uint64_t, std::uint64_t, std::uint32_t* a_result)) \
    FUNCTION(GameGetDistance, 106562, float(TESObjectREFR* a_ref, TESObjectREFR* a_other, std::uint64_t)) \
    FUNCTION(GameGetRace, 171601, TESRace*(std::uint64_t, std::uint64_t, TESNPC* a_base)) \
    FUNCTION(GameIsPlayerTeammate, 170280, bool(std::uint64_t, std::uint64_t, Actor* a_actor)) \
    FUNCTION(GameHasKeyword, 80343, bool(TESObjectREFR* a_ref, BGSKeyword* a_keyword)) \
    FUNCTION(GameRemoveKeyword, 106865, void(Actor* a_actor, BGSKeyword* a_keyword)) \
    FUNCTION(GameAddKeyword, 106384, void(Actor* a_actor, BGSKeyword* a_keyword)) \
    /* Menus. */ \
    FUNCTION(GameMakeFixedString, 198219, void(FixedString* a_string, const char* a_text, std::uint64_t)) \
    FUNCTION(GameReleaseFixedString, 36754, void(FixedString* a_string)) \
    FUNCTION(GameIsMenuOpen, 1870208, bool(UI* a_ui, const FixedString* a_menuName)) \
    /* Events. */ \
    FUNCTION(GameGetLoadGameEventSource, 1868757, BSTEventSource<Events::TESLoadGameEvent>*()) \
    FUNCTION(GameRegisterSink, 34452, \
        void(BSTEventSource<Events::TESLoadGameEvent>* a_source, BSTEventSink<Events::TESLoadGameEvent>* a_sink)) \
    /* Data. The two type descriptors are the run-time type records of the form class and of the */ \
    /* full-name component; their addresses are what the run-time cast takes. */ \
    VARIABLE(GamePlayerCharacter, 865059, TESObjectREFR*) \
    VARIABLE(GameUISingleton, 878339, UI*) \
    VARIABLE(GameProcessRegistryPointer, 878338, ProcessRegistry*) \
    VARIABLE(GameLoadedDataRegistryPointer, 825890, LoadedDataRegistry*) \
    VARIABLE(GameFormClassType, 786265, const void) \
    VARIABLE(GameFullNameComponentType, 786269, const void)
    // clang-format on

#define RE_OPS_FUNCTION(a_name, a_id, ...) inline constexpr Function<a_id, __VA_ARGS__> a_name{};
#define RE_OPS_VARIABLE(a_name, a_id, ...) inline constexpr Variable<a_id, __VA_ARGS__> a_name{};
    RE_OPS_TABLE(RE_OPS_FUNCTION, RE_OPS_VARIABLE)
#undef RE_OPS_FUNCTION
#undef RE_OPS_VARIABLE

    // The game's current UI object, or null while it has none. The variable's address is
    // resolved once; the pointer in it is read on every call.
    [[nodiscard]] inline UI* CurrentUI() { return *GameUISingleton.get(); }

    // The game function that sets up the container menu's model; its three call sites are hooked.
    inline constexpr std::uint64_t kMenuModelSetupID = 138791;

    // Every identifier the plugin resolves, with the kind its resolution checks: the table's entries in order, then the
    // hooked function. The start-up resolves them all; brevanth-check checks them in the installed library.
    struct Resolved
    {
        std::uint64_t id;
        REL::AddressKind kind;
    };
    template <std::uint64_t Id, class Signature>
    consteval Resolved resolved(Function<Id, Signature>)
    {
        return { Id, REL::kind_of<Signature> };
    }
    template <std::uint64_t Id, class T>
    consteval Resolved resolved(Variable<Id, T>)
    {
        return { Id, REL::kind_of<T> };
    }

#define RE_OPS_RESOLVED(a_name, ...) resolved(a_name),
    inline constexpr Resolved kResolved[] = { RE_OPS_TABLE(RE_OPS_RESOLVED, RE_OPS_RESOLVED){
        kMenuModelSetupID, REL::AddressKind::function } };
#undef RE_OPS_RESOLVED
#undef RE_OPS_TABLE
}
