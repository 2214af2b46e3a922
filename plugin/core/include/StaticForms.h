#pragma once
// The game objects the hooks rely on, found once after the game has loaded its data.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"
#include "RE/UI.h"
#include "PluginLog.h"

#include <cstdint>

extern RE::BGSKeyword* ActorTypeHuman;
extern RE::TESRace* HumanRace;
extern RE::BGSKeyword* Crew_CrewTypeCompanion;
extern RE::BGSKeyword* Crew_CrewTypeElite;
extern RE::BGSKeyword* Crew_CrewTypeGeneric;
extern RE::BGSKeyword* Crew_CrewTypeGeneric_NoFlavorDialogue;
extern RE::BGSKeyword* AnimFaceArchetypeNeutral;
extern RE::TESObjectREFR* PlayerChar;
extern RE::UI* UISingleton;

// The plugin passes the game's form lookup, its player and UI cells, and its log gated as the start-up reads bLogging.
struct StaticFormsIO
{
    RE::TESForm* (*lookupForm)(std::uint32_t a_formID);
    RE::TESObjectREFR* (*player)();
    RE::UI* (*ui)();
    PluginLog log;
};

// In order; false at the first one the game lacks, after an error line, leaving later ones untouched.
[[nodiscard]] bool LoadStaticVariables(const StaticFormsIO& a_io);
