#pragma once
// The game objects the hooks rely on, found once after the game has loaded its data.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"
#include "RE/UI.h"

extern RE::BGSKeyword* ActorTypeHuman;
extern RE::TESRace* HumanRace;
extern RE::BGSKeyword* Crew_CrewTypeCompanion;
extern RE::BGSKeyword* Crew_CrewTypeElite;
extern RE::BGSKeyword* Crew_CrewTypeGeneric;
extern RE::BGSKeyword* Crew_CrewTypeGeneric_NoFlavorDialogue;
extern RE::BGSKeyword* AnimFaceArchetypeNeutral;
extern RE::TESObjectREFR* PlayerChar;
extern RE::UI* UISingleton;

// Fills the nine variables in order; false (after an error line) at the first one the game
// does not have, leaving the later ones untouched.
[[nodiscard]] bool LoadStaticVariables();
