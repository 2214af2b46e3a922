#pragma once
// The keywords of an actor, as the face hook reads and removes them.

#include "PluginLog.h"
#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"

#include <vector>

// The keywords the actor has, in the order of the game's loaded keyword forms.
[[nodiscard]] std::vector<RE::BGSKeyword*> GetActorKeywords(RE::Actor* a_actor);
// Removes every face-archetype keyword from the actor, each with a line to a_log.
void RemoveAllAnimFaceArchetypes(RE::Actor* a_actor, const PluginLog& a_log);
