#include "ActorKeywords.h"
#include "FaceArchetype.h"
#include "GameQueries.h"
#include "Hooks.h"
#include "MenuModelSelection.h"
#include "PluginLog.h"
#include "RE/Ops.h"
#include "RE/Registries.h"
#include "StaticForms.h"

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

void RemoveAllAnimFaceArchetypes(RE::Actor* a_actor)
{
    // A copy taken before any removal, so removals do not disturb the walk.
    for (RE::BGSKeyword* keyword : GetActorKeywords(a_actor)) {
        if (!IsFaceArchetypeEditorID(keyword->GetFormEditorID())) {
            continue;
        }
        LOG_INFO("  --->  removing Keyword {} from Actor {}", GetFormDescriptor(keyword, true, true),
            GetReferenceDescriptor(a_actor));
        RE::Ops::GameRemoveKeyword(a_actor, keyword);  // the list holds no nulls, and none for a null actor
    }
}

namespace Brevanth
{
    std::uint8_t InitAnimations(RE::Actor* a_menuActor, RE::BGSKeyword* a_keyword) noexcept
    {
        if (!UsableSelection({ "InitAnimations", "theMenuActor" }, a_menuActor)) {
            return InitAnimationsCallee(a_menuActor, a_keyword);
        }

        const std::uint8_t answer = InitAnimationsCallee(a_menuActor, a_keyword);
        RemoveAllAnimFaceArchetypes(a_menuActor);
        LOG_INFO("switching facial expression of MenuActor {} to AnimFaceArchetypeNeutral",
            GetReferenceDescriptor(a_menuActor));
        if (AnimFaceArchetypeNeutral != nullptr) {
            RE::Ops::GameAddKeyword(a_menuActor, AnimFaceArchetypeNeutral);
        }
        return answer;
    }
}
