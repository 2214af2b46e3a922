#pragma once
// The table of the game's operations and data, by address-library identifier, with their argument
// orders. Each entry resolves its identifier once, on first use, and keeps the address. Game
// functions are plain functions of the Windows x64 calling convention and are called as such.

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
        static_assert(CallResult<R>, "a game function returns nothing, a number, an enumeration or a pointer");

        static constexpr std::uint64_t id = Id;

        [[nodiscard]] static std::uintptr_t address() { return reinterpret_cast<std::uintptr_t>(REL::SharedRelocation<R(Args...), Id>::cell()); }

        R operator()(Args... a_args) const { return REL::SharedRelocation<R(Args...), Id>::cell()(a_args...); }
    };

    // A game variable of type T; get() is its address.
    template <std::uint64_t Id, class T>
    struct Variable
    {
        static constexpr std::uint64_t id = Id;

        [[nodiscard]] static T* get() { return REL::SharedRelocation<T, Id>::cell(); }
    };

    // Forms and references.
    inline constexpr Function<86125, TESForm*(std::uint32_t a_formID)> LookupFormByID{};
    inline constexpr Function<72986, void(const std::uint32_t* a_handle, NiPointer<TESObjectREFR>* a_out)> LookupREFRByHandle{};
    inline constexpr Function<35164, void(TESObjectREFR* a_ref)> ReleaseREFR{};
    inline constexpr Function<86218, const char*(TESForm* a_form)> GetFullNameNative{};
    // (object, offset 0, source type, target type, 0: a pointer cast) -> object or null.
    inline constexpr Function<211916, void*(void* a_object, std::int32_t a_offset, const void* a_from, const void* a_to, std::int32_t a_isReference)> RuntimeCast{};
    inline constexpr Function<83208, ExtraNameEntry*(ExtraDataList* a_list, std::uint32_t a_kind)> GetExtraDataOfKind{};
    inline constexpr Function<178605, void(void* a_lock)> LockExtraList{};
    inline constexpr Function<178609, void(void* a_lock)> UnlockExtraList{};

    // Actors.
    inline constexpr Function<108949, void(TESObjectREFR* const* a_ref, std::uint64_t, std::uint64_t, std::uint32_t* a_result)> IsInDialogueWithPlayer{};
    inline constexpr Function<106562, float(TESObjectREFR* a_ref, TESObjectREFR* a_other, std::uint64_t)> GetDistance{};
    inline constexpr Function<171601, TESRace*(std::uint64_t, std::uint64_t, TESNPC* a_base)> GetRace{};
    inline constexpr Function<170280, bool(std::uint64_t, std::uint64_t, Actor* a_actor)> IsPlayerTeammate{};
    inline constexpr Function<80343, bool(TESObjectREFR* a_ref, BGSKeyword* a_keyword)> HasKeyword{};
    inline constexpr Function<106865, void(Actor* a_actor, BGSKeyword* a_keyword)> RemoveKeyword{};
    inline constexpr Function<106384, void(Actor* a_actor, BGSKeyword* a_keyword)> AddKeyword{};

    // Menus.
    inline constexpr Function<198219, void(FixedString* a_string, const char* a_text, std::uint64_t)> MakeFixedString{};
    inline constexpr Function<36754, void(FixedString* a_string)> ReleaseFixedString{};
    inline constexpr Function<1870208, bool(UI* a_ui, const FixedString* a_menuName)> IsMenuOpen{};

    // Events.
    inline constexpr Function<1868757, BSTEventSource<Events::TESLoadGameEvent>*()> GetLoadGameEventSource{};
    inline constexpr Function<34452, void(BSTEventSource<Events::TESLoadGameEvent>* a_source, BSTEventSink<Events::TESLoadGameEvent>* a_sink)> RegisterSink{};

    // Data. The two type descriptors are the run-time type records of the form class and of the
    // full-name component; their addresses are what the run-time cast takes.
    inline constexpr Variable<865059, TESObjectREFR*> PlayerCharacter{};
    inline constexpr Variable<878339, UI*> UISingleton{};
    inline constexpr Variable<878338, ProcessRegistry*> ProcessRegistryPointer{};
    inline constexpr Variable<825890, LoadedDataRegistry*> LoadedDataRegistryPointer{};
    inline constexpr Variable<786265, const void> FormClassType{};
    inline constexpr Variable<786269, const void> FullNameComponentType{};

    // The game's current UI object, or null while it has none. The variable's address is
    // resolved once; the pointer in it is read on every call.
    [[nodiscard]] inline UI* CurrentUI() { return *UISingleton.get(); }

    // The game function that sets up the container menu's model; its three call sites are hooked.
    inline constexpr std::uint64_t kMenuModelSetupID = 138791;

    // Every identifier the plugin resolves, with the kind of address its resolution checks, for
    // checks made before the game starts (brevanth-check). An entry added to the table above
    // belongs here too; a native test compares this list with the table.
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

    inline constexpr Resolved kResolved[] = {
        resolved(LookupFormByID),
        resolved(LookupREFRByHandle),
        resolved(ReleaseREFR),
        resolved(GetFullNameNative),
        resolved(RuntimeCast),
        resolved(GetExtraDataOfKind),
        resolved(LockExtraList),
        resolved(UnlockExtraList),
        resolved(IsInDialogueWithPlayer),
        resolved(GetDistance),
        resolved(GetRace),
        resolved(IsPlayerTeammate),
        resolved(HasKeyword),
        resolved(RemoveKeyword),
        resolved(AddKeyword),
        resolved(MakeFixedString),
        resolved(ReleaseFixedString),
        resolved(IsMenuOpen),
        resolved(GetLoadGameEventSource),
        resolved(RegisterSink),
        resolved(PlayerCharacter),
        resolved(UISingleton),
        resolved(ProcessRegistryPointer),
        resolved(LoadedDataRegistryPointer),
        resolved(FormClassType),
        resolved(FullNameComponentType),
        { kMenuModelSetupID, REL::AddressKind::function },
    };
}
