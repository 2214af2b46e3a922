/*
 * Answers questions about game objects: names and descriptors for the log, the value of a variable
 * in a menu's movie, and the distance, dialogue state and race of an actor. The name queries fall
 * back from a reference's own name to its base object's full-name component and then to the game's
 * native query. The menu queries chain from menu to movie root to variable. The public functions
 * deal with null arguments themselves, before a game function sees them.
 */
#include "GameQueries.h"

#include "GFxText.h"
#include "MenuScan.h"
#include "PluginLog.h"
#include "RE/Ops.h"
#include "Settings.h"
#include "StaticForms.h"
#include "TextRules.h"

namespace
{
    // The game's editor-ID query is relied on for a text; a null answer reads as none.
    std::string_view EditorIDOf(const RE::TESForm* a_form)
    {
        const char* editorID = a_form->GetFormEditorID();
        return editorID != nullptr ? std::string_view{ editorID } : std::string_view{};
    }
}

std::string GetTESFullNameNative(RE::TESForm* theForm)
{
    if (theForm == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kFullNameNativeNoForm);
        return {};
    }
    const char* name = RE::Ops::GameGetFullNameNative(theForm);
    // Building a std::string from a null pointer is undefined behaviour, so a null answer becomes
    // an empty text.
    return name != nullptr ? std::string{ name } : std::string{};
}

// Asks the game's runtime cast for the form's full-name component and uses that name if it has
// text. A missing type descriptor, a failed cast and a null or empty name all fall through to the
// native query, so an empty result means neither source had a name.
std::string GetTESFullName(RE::TESForm* theForm)
{
    if (theForm == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kFullNameNoForm);
        return {};
    }
    const void* formType = RE::Ops::GameFormClassType.get();
    const void* fullNameType = RE::Ops::GameFullNameComponentType.get();
    if (formType != nullptr && fullNameType != nullptr) {
        const auto* component =
            static_cast<RE::FullNameComponent*>(RE::Ops::GameRuntimeCast(theForm, 0, formType, fullNameType, 0));
        if (component != nullptr) {
            if (const char* name = component->GetFullName(); name != nullptr && *name != '\0') {
                return name;
            }
        }
    }
    return GetTESFullNameNative(theForm);
}

// A name in the reference's own extra data wins over the name of its base object. Without a list,
// an entry or any text in it, the base object is asked instead, and a null base gives an empty
// text.
std::string GetReferenceName(RE::TESObjectREFR* theRef)
{
    if (theRef == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kReferenceNameNoRef);
        return {};
    }
    if (RE::ExtraDataList* list = theRef->GetExtraList(); list != nullptr) {
        RE::Ops::GameLockExtraList(list->GetLock());
        const RE::ExtraNameEntry* entry = RE::Ops::GameGetExtraDataOfKind(list, RE::ExtraNameEntry::kKind);
        RE::Ops::GameUnlockExtraList(list->GetLock());
        if (entry != nullptr) {
            if (const std::string_view name = entry->GetName(); !name.empty()) {
                return std::string{ name };
            }
        }
    }
    return GetTESFullName(theRef->GetBaseObject());
}

std::string GetFormDescriptor(RE::TESForm* theForm, bool a_includeName, bool a_includeEditorID)
{
    if (theForm == nullptr) {
        return std::string{ kNullFormDescriptor };
    }
    // An unset optional says the part was not asked for; a set but empty one says the form has
    // none.
    std::optional<std::string> name;
    if (a_includeName) {
        name = GetTESFullName(theForm);
    }
    std::optional<std::string_view> editorID;
    if (a_includeEditorID) {
        editorID = EditorIDOf(theForm);
    }
    return BuildDescriptor(theForm, theForm->GetFormID(), name, editorID);
}

std::string GetReferenceDescriptor(RE::TESObjectREFR* theRef)
{
    if (theRef == nullptr) {
        return std::string{ kNullFormDescriptor };
    }
    std::string name = GetReferenceName(theRef);
    if (name.empty()) {
        name = GetTESFullNameNative(theRef->GetBaseObject());
    }
    return BuildDescriptor(theRef, theRef->GetFormID(), name, EditorIDOf(theRef));
}

RE::IMenu* GetMenu(std::string_view sMenuName, RE::UI* UIPassThru)
{
    if (sMenuName.empty()) {
        return nullptr;
    }
    // A UI object passed by the caller wins over the current one.
    const RE::UI* ui = UIPassThru != nullptr ? UIPassThru : RE::Ops::CurrentUI();
    RE::IMenu* menu = ui != nullptr ? FindOpenMenu(*ui, sMenuName) : nullptr;  // no UI object: no menu
    if (menu == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kMenuMissing, sMenuName);
    }
    return menu;
}

RE::Scaleform::GFx::ASMovieRootBase* GetMenuRoot(RE::IMenu* theMenu)
{
    if (theMenu == nullptr) {
        return nullptr;
    }
    const RE::Scaleform::GFx::Movie* movie = theMenu->GetMovie();
    RE::Scaleform::GFx::ASMovieRootBase* root =
        movie != nullptr ? movie->GetASMovieRoot() : nullptr;  // no movie: no root
    if (root == nullptr) {
        PluginLog{ LoggingOn() }(LogCatalogue::kMenuRootMissing, [&] { return GetAddressString(theMenu); });
    }
    return root;
}

// Stops at the first missing link (menu, root, variable) and returns an empty text. A caller
// therefore cannot tell a failed read from a blank value; only the log line does.
std::string GetAS3VariableAsString(std::string_view a_menuName, const std::string& a_varPath, RE::UI* UIPassThru)
{
    if (a_menuName.empty() || a_varPath.empty()) {
        return {};
    }
    const PluginLog log{ LoggingOn() };
    RE::IMenu* menu = GetMenu(a_menuName, UIPassThru);
    if (menu == nullptr) {
        log(LogCatalogue::kVariableNoMenu, a_menuName);
        return {};
    }
    const RE::Scaleform::GFx::ASMovieRootBase* root = GetMenuRoot(menu);
    if (root == nullptr) {
        log(LogCatalogue::kVariableNoRoot, [&] { return GetAddressString(menu); });
        return {};
    }

    RE::GFxValue value{};
    if (!root->GetVariable(&value, a_varPath.c_str())) {
        log(LogCatalogue::kVariableNotFound);
        return {};
    }
    // A fault here is logged but does not end the call: whatever text the conversion produced is
    // still returned.
    GFxText result = GFxValueToText(value);
    if (result.fault == GFxTextFault::kNullText) {
        log(LogCatalogue::kVariableNullText);
    } else if (result.fault == GFxTextFault::kNullInnerText) {
        log(LogCatalogue::kVariableNullInnerText);
    }
    if (result.text.empty()) {
        log(LogCatalogue::kVariableEmpty);
    }
    // A member of a local object is not moved implicitly on return; without std::move the text
    // would be copied.
    return std::move(result.text);
}

// The game's function answers through outResult, and that is reduced to 1 or 0. A missing argument
// gives -1, so a caller must compare with 1 rather than test for non-zero.
std::int32_t IsInDialogueWithPlayerConsole(
    RE::TESObjectREFR* const* theRef, std::uint64_t, std::uint64_t, std::uint32_t* outResult)
{
    if (theRef == nullptr || *theRef == nullptr || outResult == nullptr) {
        return -1;
    }
    RE::Ops::GameIsInDialogueWithPlayer(theRef, 0, 0, outResult);
    return *outResult != 0 ? 1 : 0;
}

// A null reference or a missing player gives 0, the same as standing on the player's spot; callers
// that need the difference check for null first.
float GetDistance(RE::TESObjectREFR* theRef01, std::uint64_t)
{
    if (theRef01 == nullptr || PlayerChar == nullptr) {
        return 0.0f;
    }
    return RE::Ops::GameGetDistance(theRef01, PlayerChar, 0);
}

RE::TESRace* GetRace(RE::TESNPC* theActorBase, std::uint64_t)
{
    if (theActorBase == nullptr) {
        return nullptr;
    }
    return RE::Ops::GameGetRace(0, 0, theActorBase);
}
