#pragma once
// Small questions put to the game for the log, the menus and the actors. Failures answer null, 0.0, -1 or empty text
// and log an error line.

#include "RE/TESForm.h"
#include "RE/TESObjectREFR.h"
#include "RE/UI.h"

#include <cstdint>
#include <string>
#include <string_view>

// Names and descriptors.
[[nodiscard]] std::string GetTESFullNameNative(RE::TESForm* theForm);
[[nodiscard]] std::string GetTESFullName(RE::TESForm* theForm);
// The reference's own name (extra data), else its base object's display name.
[[nodiscard]] std::string GetReferenceName(RE::TESObjectREFR* theRef);
[[nodiscard]] std::string GetFormDescriptor(RE::TESForm* theForm, bool a_includeName, bool a_includeEditorID);
[[nodiscard]] std::string GetReferenceDescriptor(RE::TESObjectREFR* theRef);

// Menus. A null UIPassThru stands for the game's current UI object.
[[nodiscard]] RE::IMenu* GetMenu(std::string_view sMenuName, RE::UI* UIPassThru);
[[nodiscard]] RE::Scaleform::GFx::ASMovieRootBase* GetMenuRoot(RE::IMenu* theMenu);
// The ActionScript 3 variable at the dotted a_varPath of the named menu's movie, as text.
[[nodiscard]] std::string GetAS3VariableAsString(
    std::string_view a_menuName, const std::string& a_varPath, RE::UI* UIPassThru);

// Actors. The 64-bit parameters are reserved: not read, the game gets zeros.
// 1 in dialogue with the player, 0 not, -1 for a missing argument; outResult keeps the game's value.
[[nodiscard]] std::int32_t IsInDialogueWithPlayerConsole(
    RE::TESObjectREFR* const* theRef, std::uint64_t, std::uint64_t, std::uint32_t* outResult);
// The game's distance between theRef01 and PlayerChar; 0.0 when either is missing.
[[nodiscard]] float GetDistance(RE::TESObjectREFR* theRef01, std::uint64_t);
[[nodiscard]] RE::TESRace* GetRace(RE::TESNPC* theActorBase, std::uint64_t);
