// Reading a scenario: the world it describes, built with the defaults it leaves out.

#include "World.h"

#include "GameOps.h"
#include "Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace sim
{
    namespace
    {
        // Turns a scenario's JSON into the linked objects the plugin reads, filling in defaults
        // for what it leaves out. Forms come first, then the references that name them, then the
        // menu model's keyword, and last the registries, which copy the handles and keywords
        // gathered by then. Objects live in the containers of the form registry and the menu
        // system and point at one another by raw address, so those containers must keep their
        // elements in place as they grow. Bad input found on the way throws a ScenarioError.
        constexpr std::uint32_t kMenuActorFormID = 0xFF000800;
        constexpr const char* kTakeAllPath = "root1.FilterHolder_mc.Menu_mc.ButtonBar_mc.TakeAllButton_mc.visible";

        constexpr const char* kMenuFaceEditorID = "AnimFaceArchetypeMenu";
        constexpr std::uint32_t kMenuFaceFormID = 0x00FACE00;

        // The seven forms the plugin looks up; a scenario adds to them, changes them by form ID,
        // or names them in "missingForms".
        json DefaultForms()
        {
            // NewReference and CrewKeyword name several of these by editor ID, so a changed editor
            // ID here has to be changed there too.
            return json::array({
                { { "formId", 0x25E194 }, { "type", "keyword" }, { "editorId", "ActorTypeHuman" } },
                { { "formId", 0x347D }, { "type", "race" }, { "editorId", "HumanRace" }, { "name", "Human" } },
                { { "formId", 0x2705E4 }, { "type", "keyword" }, { "editorId", "Crew_CrewTypeCompanion" } },
                { { "formId", 0x270729 }, { "type", "keyword" }, { "editorId", "Crew_CrewTypeElite" } },
                { { "formId", 0x270728 }, { "type", "keyword" }, { "editorId", "Crew_CrewTypeGeneric" } },
                { { "formId", 0x9C0B }, { "type", "keyword" },
                    { "editorId", "Crew_CrewTypeGeneric_NoFlavorDialogue" } },
                { { "formId", 0xD755D }, { "type", "keyword" }, { "editorId", "AnimFaceArchetypeNeutral" } },
            });
        }

        // "editorId": a text, or null for a form whose editor-ID query answers null.
        void ReadEditorID(const json& a_desc, FormInfo& a_info)
        {
            // Null and absent differ: null sets the flag, while an absent key gives an empty text.
            if (a_desc.contains("editorId") && a_desc.at("editorId").is_null()) {
                a_info.noEditorID = true;
                return;
            }
            a_info.editorID = Get<std::string>(a_desc, "editorId", "");
        }

        std::uint8_t DefaultFormType(const std::string& a_type)
        {
            if (a_type == "keyword")
                return kFormTypeKeyword;
            if (a_type == "race")
                return kFormTypeRace;
            if (a_type == "npc")
                return kFormTypeNPC;
            if (a_type == "form")
                return kFormTypeOther;
            // NewBaseForm works out this default even when the scenario gives its own "formType",
            // so an unknown type throws in either case.
            throw ScenarioError("unknown form type \"" + a_type + "\" (keyword, race, npc or form)");
        }

        // "crew": true, or one of the four crew types.
        const char* CrewKeyword(const json& a_crew)
        {
            // False gives no keyword at all, and true counts as the generic crew type.
            if (a_crew.is_boolean()) {
                return a_crew.get<bool>() ? "Crew_CrewTypeGeneric" : nullptr;
            }
            const auto type = a_crew.get<std::string>();
            if (type == "companion")
                return "Crew_CrewTypeCompanion";
            if (type == "elite")
                return "Crew_CrewTypeElite";
            if (type == "generic")
                return "Crew_CrewTypeGeneric";
            if (type == "noFlavor")
                return "Crew_CrewTypeGeneric_NoFlavorDialogue";
            throw ScenarioError("unknown crew type \"" + type + "\" (companion, elite, generic or noFlavor)");
        }

        bool IsNumberText(const json& a_ref)
        {
            // A text that starts with a digit, such as "0x347D", counts as a form ID, so an editor
            // ID that starts with a digit cannot be used as a name. The cast is needed because
            // isdigit is undefined for negative char values.
            return a_ref.is_number() ||
                (a_ref.is_string() && !a_ref.get_ref<const std::string&>().empty() &&
                    std::isdigit(static_cast<unsigned char>(a_ref.get_ref<const std::string&>()[0])));
        }

        std::uint32_t TypeCode(const std::string& a_type)
        {
            // NewVariable switches on these numbers and writes them into the value's tag, so the
            // two must stay in step.
            static const std::map<std::string, std::uint32_t, std::less<>> codes{
                { "undefined", 0 },
                { "null", 1 },
                { "bool", 2 },
                { "int", 3 },
                { "uint", 4 },
                { "number", 5 },
                { "string", 6 },
                { "wstring", 7 },
                { "object", 8 },
                { "array", 9 },
                { "displayObject", 10 },
            };
            const auto it = codes.find(a_type);
            if (it == codes.end()) {
                throw ScenarioError("unknown value type \"" + a_type + "\"");
            }
            return it->second;
        }
    }

    void World::Build(const json& a_scenario)
    {
        BuildForms(a_scenario);
        const auto inHighProcess = BuildReferences(a_scenario);

        const json model = Get<json>(a_scenario, "menuModel", json::object());
        _model.setupValue = GetU64(model, "value", 0x0123456789ABCDEF);
        _model.animationAnswer = static_cast<std::uint8_t>(GetU64(model, "animationAnswer", 1));
        // By default the game passes its own face keyword for the menu, made here unless the scenario has a form of
        // that editor ID.
        const json keyword = Get<json>(model, "keyword", kMenuFaceEditorID);
        // The search runs after the references are built, so a keyword of this name that an
        // actor's list has already made is used again. Without this branch ResolveForm would make
        // the keyword under the next free ID instead of the fixed one.
        const bool ownFace = keyword == kMenuFaceEditorID &&
            std::none_of(_forms.baseForms.begin(), _forms.baseForms.end(),
                [](const GameBaseForm& a_form) { return a_form.form.info->editorID == kMenuFaceEditorID; });
        _model.animationKeyword = ownFace
            ? &NewBaseForm(kMenuFaceFormID, json{ { "type", "keyword" }, { "editorId", kMenuFaceEditorID } }, true)
            : reinterpret_cast<GameBaseForm*>(ResolveForm(keyword, "keyword"));

        // Runs last because the default keyword list is a copy of the keywords made so far,
        // including the one just above.
        BuildRegistries(a_scenario, inHighProcess);
    }

    // The defaults, changed or extended by the scenario, minus the missing ones.
    void World::BuildForms(const json& a_scenario)
    {
        std::vector<json> descs;
        for (const auto& form : DefaultForms()) {
            descs.push_back(form);
        }
        for (const auto& form : Get<json>(a_scenario, "forms", json::array())) {
            const auto id = GetU64(form, "formId", 0);
            auto same =
                std::find_if(descs.begin(), descs.end(), [&](const json& s) { return GetU64(s, "formId", 0) == id; });
            if (same != descs.end()) {
                // Merged key by key: {"formId": 0x347D, "name": "X"} renames the race but keeps
                // its type and its editor ID "HumanRace".
                same->update(form);
            } else {
                descs.push_back(form);
            }
        }
        std::vector<std::uint64_t> missing;
        for (const auto& id : Get<json>(a_scenario, "missingForms", json::array())) {
            missing.push_back(ToU64(id, "missingForms"));
        }
        // The pointers into descs hold because the vector no longer grows from here on.
        std::vector<std::pair<GameBaseForm*, const json*>> made;
        for (const auto& desc : descs) {
            const auto id = GetU64(desc, "formId", 0);
            // Checked before the cast below, which would otherwise cut a larger ID down to its low
            // 32 bits.
            if (!desc.contains("formId") || id > 0xFFFFFFFF) {
                throw ScenarioError("a form needs a 32-bit \"formId\": " + desc.dump());
            }
            // A missing ID drops the scenario's own forms as well as the defaults.
            if (std::find(missing.begin(), missing.end(), id) == missing.end()) {
                auto& form = NewBaseForm(static_cast<std::uint32_t>(id), desc, true);
                made.emplace_back(&form, &desc);
            }
        }
        for (auto [form, desc] : made) {  // races may be named before they are made
            if (desc->contains("race")) {
                // A race named by an unknown editor ID is made here; an unknown form ID throws.
                form->race = ResolveForm(desc->at("race"), "race");
            }
        }
    }

    // The player, the actors and the menu's model actor; answers the references in high process.
    std::vector<GameReference*> World::BuildReferences(const json& a_scenario)
    {
        std::vector<GameReference*> inHighProcess;
        const json player = Get<json>(a_scenario, "player", json::object());
        if (!player.is_null()) {
            json desc = player;
            if (!desc.contains("base")) {
                const auto baseID = GetU64(desc, "baseFormId", 0x7);
                // With no base named, the player's base has the form ID 0x7 by default. If the
                // scenario already has that form it becomes the base; otherwise the keys set below
                // make NewReference create an NPC with that ID, named "Player" unless the scenario
                // says otherwise.
                if (_forms.byFormID.contains(static_cast<std::uint32_t>(baseID))) {
                    desc["base"] = baseID;
                } else {
                    desc["baseFormId"] = baseID;
                    desc["baseEditorId"] = Get<std::string>(desc, "baseEditorId", "Player");
                    desc["name"] = Get<std::string>(desc, "name", "Player");
                }
            }
            // Set before the menu actor is built, because that one takes the player's base by
            // default.
            _forms.player = &NewReference(desc, kPlayerFormID, nullptr);
            // The player is outside high process unless the scenario says so; the actors below are
            // in it unless it says not.
            if (Get<bool>(player, "inHighProcess", false)) {
                inHighProcess.push_back(_forms.player);
            }
        }
        for (const auto& desc : Get<json>(a_scenario, "actors", json::array())) {
            // A default ID of 0 means that NewReference takes the next free reference ID.
            auto& actor = NewReference(desc, 0, nullptr);
            if (Get<bool>(desc, "inHighProcess", true)) {
                inHighProcess.push_back(&actor);
            }
        }
        const json menuActor = Get<json>(a_scenario, "menuActor", json::object());
        if (!menuActor.is_null()) {
            _model.menuActor = &NewReference(
                menuActor, kMenuActorFormID, _forms.player != nullptr ? _forms.player->baseObject : nullptr);
            // A copy to go back to: ModelSetup restores the keywords from it before each run,
            // since a set-up may change the actor's list.
            _model.menuActorKeywords = _model.menuActor->form.info->keywords;
        }
        return inHighProcess;
    }

    // The UI and its open menus, the process registry and the loaded keyword forms.
    void World::BuildRegistries(const json& a_scenario, const std::vector<GameReference*>& a_inHighProcess)
    {
        const json ui = Get<json>(a_scenario, "ui", json::object());
        if (!ui.is_null()) {
            // Made before BuildMenus, which writes the count and the array address into it. A null
            // "ui" leaves the pointer empty, and setMenus then throws.
            _menuSystem.ui = std::make_unique<GameUI>();
            BuildMenus(Get<json>(ui, "menus", json::array({ { { "name", "ContainerMenu" } } })));
            if (const json open = Get<json>(ui, "openMenus", json()); !open.is_null()) {
                // Emplaced before the names are read, so an empty list still counts as given and
                // means that no menu is open. Without a list the optional stays empty and MenuOpen
                // walks the array.
                _menuSystem.openMenuNames.emplace();
                for (const auto& name : open) {
                    _menuSystem.openMenuNames->insert(name.get<std::string>());
                }
            }
        }

        // Raw handles first, then those of the references in high process.
        const json registry = Get<json>(a_scenario, "processRegistry", json::object());
        if (!registry.is_null()) {
            for (const auto& handle : Get<json>(registry, "rawHandles", json::array())) {
                _forms.handleArray.push_back(static_cast<std::uint32_t>(ToU64(handle, "rawHandles")));
            }
            for (const auto* ref : a_inHighProcess) {
                _forms.handleArray.push_back(ref->form.info->handle);
            }
            _forms.processRegistry = std::make_unique<GameProcessRegistry>();
            _forms.processRegistry->count = static_cast<std::uint32_t>(_forms.handleArray.size());
            // The registry holds the vector's raw address, so it is taken once the last handle is
            // in; a later push could move the storage.
            _forms.processRegistry->handles = _forms.handleArray.data();
        }

        // Every keyword by default, or the scenario's list (nulls allowed).
        const json loaded = Get<json>(a_scenario, "loadedData", json::object());
        if (!loaded.is_null()) {
            if (loaded.contains("keywords")) {
                for (const auto& ref : loaded.at("keywords")) {
                    // A keyword named by an unknown editor ID is made on the spot, and nulls stay
                    // as empty slots.
                    _forms.keywordArray.push_back(ref.is_null() ? nullptr : ResolveForm(ref, "keyword"));
                }
            } else {
                // A copy, so keywords made later, for instance while an event resolves its forms,
                // do not appear in the loaded data.
                _forms.keywordArray = _forms.keywordForms;
            }
            _forms.loadedData = std::make_unique<GameLoadedData>();
            _forms.loadedData->keywordCount = static_cast<std::uint32_t>(_forms.keywordArray.size());
            _forms.loadedData->keywords = _forms.keywordArray.data();
        }
    }

    // Makes the info record and the form that points to it, then enters the form in the registry's
    // tables. The known table takes it in any case, while byFormID, through which ResolveForm
    // finds it, takes it only when a_register is set.
    GameBaseForm& World::NewBaseForm(std::uint32_t a_formID, const json& a_desc, bool a_register)
    {
        const auto type = Get<std::string>(a_desc, "type", "form");
        auto& info = _forms.infos.emplace_back();
        ReadEditorID(a_desc, info);
        info.formType = static_cast<std::uint8_t>(GetU64(a_desc, "formType", DefaultFormType(type)));
        if (a_desc.contains("name") && !a_desc.at("name").is_null()) {
            info.fullName = a_desc.at("name").get<std::string>();
        }
        // The native name follows the full name unless the scenario gives its own; a null
        // "nativeName" leaves a form that has a full name but no native one.
        info.nativeName = info.fullName;
        if (a_desc.contains("nativeName")) {
            info.nativeName = a_desc.at("nativeName").is_null()
                ? std::nullopt
                : std::optional(a_desc.at("nativeName").get<std::string>());
        }

        auto& form = _forms.baseForms.emplace_back();
        form.form.vtable = _vtables.form.data();
        form.form.info = &info;
        form.form.formID = a_formID;
        form.fullName.vtable = _vtables.fullName.data();
        // Points into the info's own string, so that string must not be changed while the form is
        // in use.
        form.fullName.name = info.fullName ? info.fullName->c_str() : nullptr;
        _forms.known[&form] = &info;
        if (a_register) {
            // Two objects with one ID would make lookups ambiguous, and the entry below would
            // silently replace the first.
            if (_forms.byFormID.contains(a_formID)) {
                throw ScenarioError(fmt::format("two objects have the form ID {}", Hex(a_formID)));
            }
            _forms.byFormID[a_formID] = &form.form;
        }
        // Goes by the "type" text, so a keyword with an overridden "formType" is still listed.
        if (type == "keyword") {
            _forms.keywordForms.push_back(&form.form);
        }
        return form;
    }

    // Finds a form by ID or editor ID. An ID has to exist already; an unknown editor ID makes a
    // form of a_autoType, or throws when that is null. A null reference gives a null pointer.
    GameForm* World::ResolveForm(const json& a_ref, const char* a_autoType)
    {
        if (a_ref.is_null()) {
            return nullptr;
        }
        if (IsNumberText(a_ref)) {
            const auto id = ToU64(a_ref, "form ID");
            const auto it = _forms.byFormID.find(static_cast<std::uint32_t>(id));
            // The range test matters because the lookup uses the low 32 bits: 0x10000347D would
            // otherwise find the form 0x347D.
            if (id > 0xFFFFFFFF || it == _forms.byFormID.end()) {
                throw ScenarioError(fmt::format("no form with the form ID {} in the scenario", Hex(id)));
            }
            return it->second;
        }
        if (!a_ref.is_string()) {
            throw ScenarioError("a form is named by its form ID or editor ID: " + a_ref.dump());
        }
        const auto& editorID = a_ref.get_ref<const std::string&>();
        // The first match wins, and references are not searched, so they can be named by form ID
        // alone.
        for (auto& form : _forms.baseForms) {
            if (form.form.info->editorID == editorID && _forms.byFormID.contains(form.form.formID)) {
                return &form.form;
            }
        }
        if (a_autoType == nullptr) {
            throw ScenarioError("no form with the editor ID \"" + editorID + "\" in the scenario");
        }
        return &NewBaseForm(_forms.nextFormID++, json{ { "type", a_autoType }, { "editorId", editorID } }, true).form;
    }

    GamePooledString* World::NewPooled(std::string_view a_text)
    {
        // At least the whole struct, because a forwarding entry is made from empty text and still
        // needs room for its pointer. The extra byte stays zero and ends the text.
        const auto size = std::max(sizeof(GamePooledString), offsetof(GamePooledString, text) + a_text.size() + 1);
        auto storage = std::make_unique<std::byte[]>(size);  // zero-filled
        auto* entry = reinterpret_cast<GamePooledString*>(storage.get());
        entry->length = static_cast<std::uint32_t>(a_text.size());
        std::memcpy(reinterpret_cast<char*>(entry) + offsetof(GamePooledString, text), a_text.data(), a_text.size());
        // Moving the owner does not move the block, so entry stays valid.
        _forms.pooled.push_back(std::move(storage));
        return entry;
    }

    GamePooledString* World::NewForwarding(GamePooledString* a_target)
    {
        auto* entry = NewPooled({});
        entry->flags = kPooledStringForwards;
        entry->forward = a_target;
        return entry;
    }

    // "text" (plain), or {"text": "..." or null, "forwards": n}: n forwarding entries that end in
    // the text's entry, or in null.
    GamePooledString* World::NewReferenceName(const json& a_desc)
    {
        if (a_desc.is_string()) {
            return NewPooled(a_desc.get<std::string>());
        }
        const json text = Get<json>(a_desc, "text", nullptr);
        GamePooledString* entry = text.is_null() ? nullptr : NewPooled(text.get<std::string>());
        // Each round puts a new entry in front: with "forwards" 2 and the text "A", the result
        // leads to a second forwarding entry and then to "A". With null text the chain ends in
        // null, and PooledText reads it as empty.
        for (auto n = GetU64(a_desc, "forwards", 0); n > 0; --n) {
            entry = NewForwarding(entry);
        }
        return entry;
    }

    // Builds a reference in steps: its base object, its info record, the reference itself, its
    // extra data, and last its entries in the lookup tables. Forms it names by an unknown editor
    // ID are made along the way.
    GameReference& World::NewReference(const json& a_desc, std::uint32_t a_defaultFormID, GameForm* a_defaultBase)
    {
        // The counter moves on only when neither the scenario nor the caller gives an ID.
        const auto formID = static_cast<std::uint32_t>(
            GetU64(a_desc, "formId", a_defaultFormID != 0 ? a_defaultFormID : _forms.nextReferenceID++));

        // The base object: named, null, the given default, or an NPC base made for this actor.
        GameForm* base = nullptr;
        if (a_desc.contains("base")) {
            base = ResolveForm(a_desc.at("base"), "npc");
        } else if (a_defaultBase != nullptr) {
            base = a_defaultBase;
        } else {
            // The editor ID is passed on as JSON, so a null reaches ReadEditorID and marks a base
            // whose query answers null.
            json npc{ { "type", "npc" }, { "editorId", Get<json>(a_desc, "baseEditorId", "") },
                { "name", Get<std::string>(a_desc, "name", fmt::format("Actor {}", Hex(formID))) } };
            // The default argument is evaluated in any case, so the ID counter moves on even when
            // "baseFormId" is given.
            auto& made =
                NewBaseForm(static_cast<std::uint32_t>(GetU64(a_desc, "baseFormId", _forms.nextFormID++)), npc, true);
            made.race = ResolveForm(Get<json>(a_desc, "race", "HumanRace"), "race");
            base = &made.form;
        }

        auto& info = _forms.infos.emplace_back();
        info.reference = true;
        ReadEditorID(a_desc, info);
        info.formType = static_cast<std::uint8_t>(GetU64(a_desc, "formType", kFormTypeActor));
        for (const auto& keyword : Get<json>(a_desc, "keywords", json::array())) {
            info.keywords.push_back(ResolveForm(keyword, "keyword"));
        }
        // Compares the resolved pointers, so a keyword already in the actor's list is not added
        // twice. If the scenario left the form out through "missingForms", ResolveForm makes a
        // keyword of that name under a new ID.
        const auto addKeyword = [&](const char* a_editorID) {
            auto* keyword = ResolveForm(a_editorID, "keyword");
            if (std::find(info.keywords.begin(), info.keywords.end(), keyword) == info.keywords.end()) {
                info.keywords.push_back(keyword);
            }
        };
        // Actors count as human unless the scenario says otherwise.
        if (Get<bool>(a_desc, "human", true)) {
            addKeyword("ActorTypeHuman");
        }
        if (const auto* crew = CrewKeyword(Get<json>(a_desc, "crew", false))) {
            addKeyword(crew);
        }
        info.teammate = Get<bool>(a_desc, "teammate", false);
        const json dialogue = Get<json>(a_desc, "inDialogue", false);
        // True becomes 1 and false 0, while a number is kept as it is, so a scenario can also give
        // other values.
        info.dialogue = dialogue.is_boolean() ? (dialogue.get<bool>() ? 1u : 0u)
                                              : static_cast<std::uint32_t>(ToU64(dialogue, "inDialogue"));
        info.armour = Get<std::vector<std::string>>(a_desc, "armour", {});
        // The handle counter moves on even when the scenario names a handle; a clash between the
        // two is caught at the end.
        info.handle = static_cast<std::uint32_t>(GetU64(a_desc, "handle", _forms.nextHandle++));

        auto& ref = _forms.references.emplace_back();
        ref.form.vtable = _vtables.form.data();
        ref.form.info = &info;
        ref.form.formID = formID;
        const auto position = Get<json>(a_desc, "position", json::array({ 0, 0, 0 }));
        // The size is checked first because the transform below writes one float per element into
        // the reference's position.
        if (!position.is_array() || position.size() != 3) {
            throw ScenarioError("a position has three coordinates: " + a_desc.dump());
        }
        std::transform(position.begin(), position.end(), ref.position,
            [](const json& a_coordinate) { return ToFloat(a_coordinate, "a coordinate"); });
        ref.baseObject = base;

        // The extra-data list: two entries of other kinds, then the name entry when there is one.
        if (Get<bool>(a_desc, "extraData", true)) {
            auto& list = _forms.extraLists.emplace_back();
            // link is the address of the pointer to fill next: first the list's head, then the
            // next field of the entry just added, which keeps the entries in the order they are
            // made.
            GameExtraData** link = &list.entries;
            // With these in front, a search for the name has to compare kinds and follow the links
            // instead of taking the first entry.
            for (const std::uint8_t kind : { std::uint8_t{ 0x1C }, std::uint8_t{ 0x2F } }) {
                auto& entry = _forms.extraData.emplace_back();
                entry.kind = kind;
                *link = &entry;
                link = &entry.next;
            }
            if (a_desc.contains("referenceName")) {
                auto& entry = _forms.extraData.emplace_back();
                entry.kind = kExtraTextName;
                entry.name = NewReferenceName(a_desc.at("referenceName"));
                *link = &entry;
            }
            ref.extraList = &list;
            // Recorded so that the list's address can be recognised later.
            _forms.knownLists.insert(&list);
        }

        _forms.known[&ref] = &info;
        if (_forms.byFormID.contains(formID)) {
            throw ScenarioError(fmt::format("two objects have the form ID {}", Hex(formID)));
        }
        _forms.byFormID[formID] = &ref.form;
        // Handles must be unique, because byHandle leads from a handle to one reference.
        if (_forms.byHandle.contains(info.handle)) {
            throw ScenarioError(fmt::format("two references have the handle {}", info.handle));
        }
        _forms.byHandle[info.handle] = &ref;
        return ref;
    }

    // Turns a described value into a tag and a 64-bit payload. For texts the payload is an address
    // inside the VariableValue itself, which is why it is built on the heap: passing the owner on
    // leaves the strings where they are.
    std::unique_ptr<VariableValue> World::NewVariable(const json& a_desc) const
    {
        json desc = a_desc;
        if (!desc.is_object()) {  // shorthand: a bare JSON value
            // Floats are tested before numbers in general, since a float is also a number: 1.0
            // becomes "number" and 1 becomes "int". A bare true gives the tag 2 with the payload
            // 1.
            const char* type = desc.is_boolean() ? "bool"
                : desc.is_number_float()         ? "number"
                : desc.is_number()               ? "int"
                                                 : "string";
            desc = json{ { "type", type }, { "value", a_desc } };
        }
        auto value = std::make_unique<VariableValue>();
        const auto type = Get<std::string>(desc, "type", "undefined");
        const auto code = TypeCode(type);
        const json v = Get<json>(desc, "value", nullptr);
        const bool managed = Get<bool>(desc, "managed", false);
        // The low part names the type and the managed flag is added to it; the switch below uses
        // the code without the flag.
        value->tag = code | (managed ? kValueManaged : 0);

        switch (code) {
        case 2:
            // A value that is not a boolean keeps its low byte, so 0x1FF is stored as 0xFF.
            value->payload = v.is_boolean() ? (v.get<bool>() ? 1 : 0) : (GetU64(desc, "value", 0) & 0xFF);
            break;
        case 3:
            // The step through 32 unsigned bits keeps the upper half zero: -1 is stored as
            // 0xFFFFFFFF and not as 64 set bits.
            value->payload = static_cast<std::uint32_t>(v.get<std::int32_t>());
            break;
        case 4:
            value->payload = static_cast<std::uint32_t>(ToU64(v, "value"));
            break;
        case 5:
            // The double's bits are kept unchanged, so 1.0 is stored as 0x3FF0000000000000.
            value->payload = std::bit_cast<std::uint64_t>(v.get<double>());
            break;
        case 6:
            if (!v.is_null()) {
                value->narrow = v.get<std::string>();
                // A managed string has one more step: the payload is the address of inner, which
                // points to the text. "innerNull" makes that second pointer null while the payload
                // itself is not. An unmanaged payload points straight to the text.
                value->inner = Get<bool>(desc, "innerNull", false) ? nullptr : value->narrow.c_str();
                value->payload = managed ? reinterpret_cast<std::uintptr_t>(&value->inner)
                                         : reinterpret_cast<std::uintptr_t>(value->narrow.c_str());
            }
            break;
        case 7:
            if (!v.is_null()) {
                auto wide = Utf8ToUtf16(v.get<std::string>());
                // Ill-formed UTF-8 gives no result, so it stops the build instead of leaving a
                // shortened text.
                if (!wide) {
                    throw ScenarioError("a wide string value is not UTF-8");
                }
                value->wide = std::move(*wide);
                value->payload = reinterpret_cast<std::uintptr_t>(value->wide.c_str());
            }
            break;
        default:
            break;
        }
        // Applied last, so a scenario can set a raw tag or payload that does not fit the type it
        // named.
        value->tag = static_cast<std::uint32_t>(GetU64(desc, "tag", value->tag));
        value->payload = GetU64(desc, "payload", value->payload);
        return value;
    }

    // {"name": ..., "movie": true, "root": true, "takeAll": value, "variables": {path: value}};
    // a null entry stands for an empty slot of the menu array.
    GameMenu* World::NewMenu(const json& a_desc)
    {
        if (a_desc.is_null()) {
            return nullptr;
        }
        auto& info = _menuSystem.menuInfos.emplace_back();
        info.name = Get<std::string>(a_desc, "name", "ContainerMenu");
        auto& menu = _menuSystem.menus.emplace_back();
        menu.vtable = _vtables.menu.data();
        menu.info = &info;
        // The links can be cut at two places: without "movie" the menu has no movie, and without
        // "root" the movie has no root, so the plugin's handling of either can be played.
        if (Get<bool>(a_desc, "movie", true)) {
            auto& movie = _menuSystem.movies.emplace_back();
            menu.movie = &movie;
            if (Get<bool>(a_desc, "root", true)) {
                auto& rootInfo = _menuSystem.rootInfos.emplace_back();
                const json takeAll = Get<json>(a_desc, "takeAll", true);
                // A null "takeAll" leaves the path out of the table, so GetVariable answers false
                // for it.
                if (!takeAll.is_null()) {
                    rootInfo.variables[kTakeAllPath] = NewVariable(takeAll);
                }
                const json variables = Get<json>(a_desc, "variables", json::object());
                for (const auto& [path, desc] : variables.items()) {
                    // Stored after the take-all value, so an entry for the same path replaces it.
                    rootInfo.variables[path] = NewVariable(desc);
                }
                auto& root = _menuSystem.roots.emplace_back();
                root.vtable = _vtables.movieRoot.data();
                root.info = &rootInfo;
                movie.root = &root;
            }
        }
        return &menu;
    }

    void World::BuildMenus(const json& a_menus)
    {
        // Empties only the array of pointers; the menus of an earlier call stay in their
        // container, so addresses the plugin has kept still lead to an object.
        _menuSystem.menuArray.clear();
        for (const auto& desc : a_menus) {
            _menuSystem.menuArray.push_back(NewMenu(desc));
        }
        // Count and address are both set again after the last push, since filling the vector may
        // have moved its storage.
        _menuSystem.ui->menuCount = static_cast<std::uint32_t>(_menuSystem.menuArray.size());
        _menuSystem.ui->menus = _menuSystem.menuArray.data();
    }
}
