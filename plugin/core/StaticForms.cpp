/*
 * Fills the global pointers to game forms, the player and the UI. LoadStaticVariables walks a
 * table of form IDs, then asks for the two singletons, all through a_io. It stops at the first
 * null and logs that name, so the globals are complete only after it has returned true.
 */
#include "StaticForms.h"

RE::BGSKeyword* ActorTypeHuman = nullptr;
RE::TESRace* HumanRace = nullptr;
RE::BGSKeyword* Crew_CrewTypeCompanion = nullptr;
RE::BGSKeyword* Crew_CrewTypeElite = nullptr;
RE::BGSKeyword* Crew_CrewTypeGeneric = nullptr;
RE::BGSKeyword* Crew_CrewTypeGeneric_NoFlavorDialogue = nullptr;
RE::BGSKeyword* AnimFaceArchetypeNeutral = nullptr;
RE::TESObjectREFR* PlayerChar = nullptr;
RE::UI* UISingleton = nullptr;

namespace
{
    template <class T>
    void StoreForm(T*& a_variable, RE::TESForm* a_form) noexcept
    {
        // An unchecked downcast: the ID in a table row must belong to a form of type T, or later
        // use of the pointer is undefined.
        a_variable = static_cast<T*>(a_form);
    }
}

bool LoadStaticVariables(const StaticFormsIO& a_io)
{
    struct Form
    {
        std::uint32_t formID;
        const char* name;
        // Captureless lambdas convert to this plain pointer, so rows for different form types fit
        // one constexpr table.
        void (*store)(RE::TESForm*);
    };
    // Stored as the game's lookup returns them; no type check.
    static constexpr Form forms[] = {
        { 0x25E194, "ActorTypeHuman", [](RE::TESForm* a_form) { StoreForm(ActorTypeHuman, a_form); } },
        { 0x347D, "HumanRace", [](RE::TESForm* a_form) { StoreForm(HumanRace, a_form); } },
        { 0x2705E4, "Crew_CrewTypeCompanion", [](RE::TESForm* a_form) { StoreForm(Crew_CrewTypeCompanion, a_form); } },
        { 0x270729, "Crew_CrewTypeElite", [](RE::TESForm* a_form) { StoreForm(Crew_CrewTypeElite, a_form); } },
        { 0x270728, "Crew_CrewTypeGeneric", [](RE::TESForm* a_form) { StoreForm(Crew_CrewTypeGeneric, a_form); } },
        { 0x9C0B, "Crew_CrewTypeGeneric_NoFlavorDialogue",
            [](RE::TESForm* a_form) { StoreForm(Crew_CrewTypeGeneric_NoFlavorDialogue, a_form); } },
        { 0xD755D, "AnimFaceArchetypeNeutral",
            [](RE::TESForm* a_form) { StoreForm(AnimFaceArchetypeNeutral, a_form); } },
    };
    for (const auto& form : forms) {
        RE::TESForm* found = a_io.lookupForm(form.formID);
        // Stored before the null test. If 0x347D is not found, HumanRace becomes null,
        // ActorTypeHuman stays set and the later globals keep their previous values.
        form.store(found);
        if (found == nullptr) {
            a_io.log(LogCatalogue::kFormMissing, form.name);
            return false;
        }
    }

    PlayerChar = a_io.player();
    if (PlayerChar == nullptr) {
        a_io.log(LogCatalogue::kFormMissing, "PlayerChar");
        return false;
    }

    UISingleton = a_io.ui();
    if (UISingleton == nullptr) {
        a_io.log(LogCatalogue::kFormMissing, "UISingleton");
        return false;
    }
    return true;
}
