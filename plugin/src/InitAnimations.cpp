/*
 * Lets the game start the menu model's animations, then swaps the model's face-archetype keywords
 * for the neutral one. This happens only with a usable selection; otherwise the call is passed on
 * as it came. The keywords to remove are found by collecting all those the actor has and filtering
 * them by editor ID.
 */
#include "ActorKeywords.h"
#include "FaceArchetype.h"
#include "GameQueries.h"
#include "Hooks.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "RE/Ops.h"
#include "RE/Registries.h"
#include "Settings.h"
#include "StaticForms.h"

// Tests the actor against each keyword in the game's registry, so the cost grows with the registry
// and not with the actor's own keywords. A null actor or registry gives an empty list.
std::vector<RE::BGSKeyword*> GetActorKeywords(RE::Actor* a_actor)
{
    std::vector<RE::BGSKeyword*> keywords;
    if (a_actor == nullptr) {
        return keywords;
    }
    const RE::LoadedDataRegistry* registry = *RE::Ops::GameLoadedDataRegistryPointer.get();
    if (registry == nullptr) {
        return keywords;
    }
    for (std::uint32_t i = 0; i < registry->GetKeywordCount(); ++i) {
        RE::BGSKeyword* keyword = registry->GetKeywordAt(i);
        if (keyword != nullptr && RE::Ops::GameHasKeyword(a_actor, keyword)) {
            keywords.push_back(keyword);
        }
    }
    return keywords;
}

void RemoveAllAnimFaceArchetypes(RE::Actor* a_actor, const PluginLog& a_log)
{
    // A copy taken before any removal, so removals do not disturb the walk.
    for (RE::BGSKeyword* keyword : GetActorKeywords(a_actor)) {
        if (!IsFaceArchetypeEditorID(keyword->GetFormEditorID())) {
            continue;
        }
        a_log(
            LogCatalogue::kFaceKeywordRemoved, [&] { return GetFormDescriptor(keyword, true, true); },
            [&] { return GetReferenceDescriptor(a_actor); });
        RE::Ops::GameRemoveKeyword(a_actor, keyword);  // the list holds no nulls, and none for a null actor
    }
}

namespace Brevanth
{
    std::uint8_t InitAnimations(RE::Actor* a_menuActor, RE::BGSKeyword* a_keyword) noexcept
    {
        const PluginLog log{ LoggingOn() };
        if (!UsableSelection({ LogCatalogue::kFaceActorMissing, LogCatalogue::kFaceModelInvalid }, a_menuActor, log)) {
            return InitAnimationsCallee(a_menuActor, a_keyword);
        }

        // The callee runs before the keywords change, and its answer is kept so the game gets it
        // back unaltered.
        const std::uint8_t answer = InitAnimationsCallee(a_menuActor, a_keyword);
        RemoveAllAnimFaceArchetypes(a_menuActor, log);
        log(LogCatalogue::kFaceSwitched, [&] { return GetReferenceDescriptor(a_menuActor); });
        // Without the neutral keyword the model is left with its face archetypes removed and none
        // added.
        if (AnimFaceArchetypeNeutral != nullptr) {
            RE::Ops::GameAddKeyword(a_menuActor, AnimFaceArchetypeNeutral);
        }
        return answer;
    }
}
