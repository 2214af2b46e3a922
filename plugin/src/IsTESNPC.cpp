#include "Classes.h"
#include "DialogueTarget.h"
#include "Helpers.h"
#include "Hooks.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "RE/FixedString.h"
#include "RE/Ops.h"
#include "RE/Registries.h"
#include "Settings.h"
#include "StaticForms.h"

#include <string>
#include <vector>

namespace
{
    constexpr char kContainerMenu[] = "ContainerMenu";

    bool IsContainerMenuOpen()
    {
        RE::FixedString name{};
        RE::Ops::MakeFixedString(&name, kContainerMenu, 0);
        const bool open = RE::Ops::IsMenuOpen(UISingleton, &name);
        RE::Ops::ReleaseFixedString(&name);
        return open;
    }

    bool IsTakeAllButtonVisible()
    {
        static const std::string path = "root1.FilterHolder_mc.Menu_mc.ButtonBar_mc.TakeAllButton_mc.visible";
        return GetAS3VariableAsString(kContainerMenu, path, UISingleton) == "True";
    }

    // The game's process registry as the candidate collection sees it.
    class HighActorRegistry
    {
    public:
        HighActorRegistry() :
            _registry(*RE::Ops::ProcessRegistryPointer.get()) {}

        std::uint32_t Count() const { return _registry != nullptr ? _registry->GetHighActorCount() : 0; }
        std::uint32_t HandleAt(std::uint32_t a_index) const { return _registry->GetHighActorHandle(a_index); }
        // The list keeps plain pointers: the count the look-up takes is given back at once.
        RE::Actor* Lookup(std::uint32_t a_handle) const
        {
            const RE::HeldREFR held{ a_handle };
            return static_cast<RE::Actor*>(held.get());
        }
        std::uint32_t FormID(const RE::Actor* a_ref) const { return a_ref->GetFormID(); }
        std::uint8_t FormType(const RE::Actor* a_ref) const { return a_ref->GetFormType(); }

    private:
        const RE::ProcessRegistry* _registry;
    };

    // One candidate as the dialogue-target test sees it.
    class CandidateView
    {
    public:
        explicit CandidateView(RE::Actor* a_actor) :
            _actor(a_actor) {}

        bool IsNull() const { return _actor == nullptr; }
        std::uint32_t FormID() const { return _actor->GetFormID(); }
        std::uint8_t FormType() const { return _actor->GetFormType(); }
        float DistanceToPlayer() const { return GetDistance(_actor, 0); }
        std::int32_t DialogueWithPlayer() const
        {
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
            const RE::TESRace* race = GetRace(static_cast<RE::TESNPC*>(base), 0);
            if (race == nullptr) {
                return std::nullopt;
            }
            return race->GetFormID();
        }
        bool HasKeyword(TargetKeyword a_keyword) const { return RE::Ops::HasKeyword(_actor, KeywordOf(a_keyword)); }
        bool IsPlayerTeammate() const { return RE::Ops::IsPlayerTeammate(0, 0, _actor); }

    private:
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

    DialogueTargetRules CurrentRules()
    {
        return { bDialogueTargetMustHaveHumanRace != 0, bDialogueTargetMustHaveCrewKeyword != 0, bDialogueTargetMustBePlayerTeammate != 0,
            HumanRace->GetFormID() };
    }
}

namespace Brevanth
{
    RE::TESNPC* IsTESNPC(RE::TESNPC* a_actorBase) noexcept
    {
        ClearMenuModelSelection();

        if (!IsContainerMenuOpen()) {
            LOG_ERROR("exiting | IsMenuOpen");
            return IsTESNPCCallee(a_actorBase);
        }
        if (bDynamicallySwitchMenuModel == 0 || !IsTakeAllButtonVisible()) {
            LOG_INFO("exiting | IsTakeAllButonVisible");
            return IsTESNPCCallee(a_actorBase);
        }
        if (a_actorBase == nullptr) {
            LOG_ERROR("exiting | thePlayerActorBase is nullptr");
            return IsTESNPCCallee(a_actorBase);
        }

        const HighActorRegistry registry;
        std::vector<RE::Actor*> highActors;
        highActors.reserve(registry.Count());
        CollectHighActors(registry, highActors);
        if (highActors.empty()) {
            LOG_ERROR("exiting | HighActors.size == 0");
            return IsTESNPCCallee(a_actorBase);
        }
        OrderByDistance(highActors, PlayerChar->GetPosition(), [](const RE::Actor* a_actor) { return a_actor->GetPosition(); });

        RE::Actor* target = nullptr;
        for (RE::Actor* candidate : highActors) {
            const InvalidDialogueTargetReason reason = TestDialogueTarget(CandidateView{ candidate }, CurrentRules());
            const auto code = static_cast<std::uint32_t>(reason);
            if (reason != InvalidDialogueTargetReason::kNone) {
                LOG_INFO("  --->  skipping HighActor {} | InvalidDialogueTargetReason: {}", GetReferenceDescriptor(candidate), code);
                continue;
            }
            LOG_INFO("  --->  selecting HighActor {} | InvalidDialogueTargetReason: {}", GetReferenceDescriptor(candidate), code);
            target = candidate;
            break;
        }
        if (target == nullptr) {
            LOG_ERROR("exiting | PlayerDialogueTarget is nullptr");
            return IsTESNPCCallee(a_actorBase);
        }

        auto* targetBase = static_cast<RE::TESNPC*>(target->GetBaseObject());
        if (targetBase == nullptr) {
            LOG_ERROR("exiting | PlayerDialogueTargetActorBase is nullptr");
            return IsTESNPCCallee(a_actorBase);
        }

        LOG_INFO("switching DialogueTarget model to PlayerDialogueTargetActorBase {}", GetFormDescriptor(targetBase, true, true));
        StoreMenuModelSelection(target, targetBase);
        return IsTESNPCCallee(targetBase);
    }
}
