/*
 * Decides which NPC base the menu model is made from, by handing MenuModelSwitch::SetUp a view of
 * the game and passing its answer to the displaced function. Three adapters separate that decision
 * from the game's data: one walks the process registry's high actors, one answers questions about
 * a single candidate, and GameView joins them to the menu, the player and the descriptors. They
 * hold plain pointers and own none of the game's objects, so they must not outlive the call they
 * serve.
 */
#include "HeldREFR.h"
#include "GameQueries.h"
#include "Hooks.h"
#include "MenuModelSwitch.h"
#include "RE/FixedString.h"
#include "RE/Ops.h"
#include "RE/Registries.h"
#include "StaticForms.h"

#include <string>

namespace
{
    constexpr char kContainerMenu[] = "ContainerMenu";

    // The game's process registry as the candidate collection sees it.
    class ProcessRegistryView
    {
    public:
        using Ref = RE::Actor*;

        // The registry pointer is read once per view, so the count and the handles come from the
        // same registry.
        ProcessRegistryView() : _registry(*RE::Ops::GameProcessRegistryPointer.get()) {}

        // Without a registry the count is 0, which keeps a loop bounded by it from reaching
        // HandleAt, where the pointer is not checked.
        std::uint32_t Count() const { return _registry != nullptr ? _registry->GetHighActorCount() : 0; }
        std::uint32_t HandleAt(std::uint32_t a_index) const { return _registry->GetHighActorHandle(a_index); }
        // The list keeps plain pointers: the count the look-up takes is given back at once.
        RE::Actor* Lookup(std::uint32_t a_handle) const
        {
            const Brevanth::HeldREFR held{ a_handle };
            return static_cast<RE::Actor*>(held.get());
        }
        std::uint32_t FormID(const RE::Actor* a_ref) const { return a_ref->GetFormID(); }
        std::uint8_t FormType(const RE::Actor* a_ref) const { return a_ref->GetFormType(); }

    private:
        const RE::ProcessRegistry* _registry;
    };

    // FormID, FormType and RaceFormID dereference the actor unchecked, so IsNull has to be asked
    // first.
    class CandidateView
    {
    public:
        explicit CandidateView(RE::Actor* a_actor) : _actor(a_actor) {}

        bool IsNull() const { return _actor == nullptr; }
        std::uint32_t FormID() const { return _actor->GetFormID(); }
        std::uint8_t FormType() const { return _actor->GetFormType(); }
        float DistanceToPlayer() const { return GetDistance(_actor, 0); }
        std::int32_t DialogueWithPlayer() const
        {
            // The query wants the address of a reference pointer, hence the local copy. With a
            // non-null actor all its arguments are set, so the answer is 1 or 0 and not -1.
            RE::TESObjectREFR* ref = _actor;
            std::uint32_t result = 0;
            return IsInDialogueWithPlayerConsole(&ref, 0, 0, &result);
        }
        std::optional<std::uint32_t> RaceFormID() const
        {
            RE::TESForm* base = _actor->GetBaseObject();
            if (base == nullptr) {
                return std::nullopt;
            }
            // The cast is unchecked and relies on an actor's base object being an NPC. No base and
            // no race both come back as nullopt, so neither can be mistaken for a form ID.
            const RE::TESRace* race = GetRace(static_cast<RE::TESNPC*>(base), 0);
            if (race == nullptr) {
                return std::nullopt;
            }
            return race->GetFormID();
        }
        bool HasKeyword(TargetKeyword a_keyword) const { return RE::Ops::GameHasKeyword(_actor, KeywordOf(a_keyword)); }
        bool IsPlayerTeammate() const { return RE::Ops::GameIsPlayerTeammate(0, 0, _actor); }

    private:
        // Reads the keyword variables at the time of the call, so LoadStaticVariables must have
        // filled them before a candidate is judged.
        static RE::BGSKeyword* KeywordOf(TargetKeyword a_keyword)
        {
            switch (a_keyword) {
            case TargetKeyword::kActorTypeHuman:
                return ActorTypeHuman;
            case TargetKeyword::kCrewElite:
                return Crew_CrewTypeElite;
            case TargetKeyword::kCrewCompanion:
                return Crew_CrewTypeCompanion;
            case TargetKeyword::kCrewGeneric:
                return Crew_CrewTypeGeneric;
            case TargetKeyword::kCrewGenericNoFlavorDialogue:
                return Crew_CrewTypeGeneric_NoFlavorDialogue;
            }
            return nullptr;
        }

        RE::Actor* _actor;
    };

    struct GameView
    {
        using Ref = RE::Actor*;
        using Base = RE::TESNPC*;

        bool IsContainerMenuOpen() const
        {
            // The menu query takes the game's own string type. The release balances the making of
            // the name, so no return may come between the two.
            RE::FixedString name{};
            RE::Ops::GameMakeFixedString(&name, kContainerMenu, 0);
            const bool open = RE::Ops::GameIsMenuOpen(UISingleton, &name);
            RE::Ops::GameReleaseFixedString(&name);
            return open;
        }
        bool IsTakeAllButtonVisible() const
        {
            // Built on the first call and kept, which spares an allocation each time the button is
            // checked.
            static const std::string path = "root1.FilterHolder_mc.Menu_mc.ButtonBar_mc.TakeAllButton_mc.visible";
            // A failed read gives an empty text, which differs from "True", so a button that
            // cannot be read counts as hidden.
            return GetAS3VariableAsString(kContainerMenu, path, UISingleton) == "True";
        }
        ProcessRegistryView HighActors() const { return {}; }
        RE::Position3 PlayerPosition() const { return PlayerChar->GetPosition(); }
        RE::Position3 PositionOf(const RE::Actor* a_actor) const { return a_actor->GetPosition(); }
        CandidateView Candidate(RE::Actor* a_actor) const { return CandidateView{ a_actor }; }
        RE::TESNPC* BaseOf(const RE::Actor* a_actor) const
        {
            return static_cast<RE::TESNPC*>(a_actor->GetBaseObject());
        }
        std::string Describe(RE::Actor* a_actor) const { return GetReferenceDescriptor(a_actor); }
        std::string DescribeBase(RE::TESNPC* a_base) const { return GetFormDescriptor(a_base, true, true); }
    };
}

namespace Brevanth
{
    RE::TESNPC* IsTESNPC(RE::TESNPC* a_actorBase) noexcept
    {
        // HumanRace is dereferenced here, so the hook may run only after LoadStaticVariables has
        // found it.
        return IsTESNPCCallee(MenuModelSwitch::SetUp(GameView{}, a_actorBase, HumanRace->GetFormID()));
    }
}
