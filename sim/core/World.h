#pragma once
// The simulated game world: every form, reference, menu and registry a scenario describes, laid
// out byte for byte as the plugin reads them (Layout.h), and the events played in it. It is built
// from the scenario by WorldFromScenario.cpp; what the plugin did to it is kept in its ledger
// (Ledger.h). The game operations (Operations.h) act on the one world of the process.

#include "Json.h"
#include "Layout.h"
#include "Ledger.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sim
{
    class Observer;

    struct FormInfo
    {
        std::string editorID;
        bool noEditorID{ false };               // the editor-ID query answers null
        std::optional<std::string> fullName;    // the component's display name; none: no component
        std::optional<std::string> nativeName;  // what the native full-name query answers
        std::uint8_t formType{ kFormTypeOther };
        bool reference{ false };

        // References only.
        std::vector<GameForm*> keywords;
        std::vector<std::string> armour;
        std::uint32_t dialogue{ 0 };  // the value the dialogue condition writes
        bool teammate{ false };
        std::uint32_t handle{ 0 };
    };

    // One variable of a movie root: the type tag and payload handed out, and what the payload
    // points into.
    struct VariableValue
    {
        std::uint32_t tag{ 0 };
        std::uint64_t payload{ 0 };
        std::string narrow;
        std::u16string wide;
        const char* inner{ nullptr };  // a managed string's payload points here
    };

    struct MenuInfo
    {
        std::string name;
    };

    struct RootInfo
    {
        std::map<std::string, std::unique_ptr<VariableValue>, std::less<>> variables;
    };

    // What the three callees of the menu-model function saw during one set-up.
    struct SetupTrace
    {
        struct NpcCall
        {
            const void* argument;
        };
        struct AnimationCall
        {
            const void* actor;
            const void* keyword;
            std::uint8_t answer;
        };
        struct ArmourCall
        {
            const void* actor;
            std::uint64_t value;
            std::int32_t answer;
            std::vector<std::string> items;
        };

        std::vector<NpcCall> npc;
        std::vector<AnimationCall> animations;
        std::vector<ArmourCall> armour;
    };

    class World
    {
    public:
        World(const json& a_scenario, Observer& a_observer);
        World(const World&) = delete;
        World& operator=(const World&) = delete;
        ~World();

        // The world the game operations act on (the last one built).
        [[nodiscard]] static World& Current();

        // Events.
        [[nodiscard]] json ModelSetup(const json& a_event);
        [[nodiscard]] json GameLoad();
        [[nodiscard]] json SetBase(const json& a_event);
        [[nodiscard]] json SetMenus(const json& a_event);

        // The ledger's: what the game was asked since the last call (counts per operation, form
        // IDs looked up, handles looked up); fixed strings, references and locks not given back,
        // and the faults (safe from any thread).
        [[nodiscard]] json TakeCallLog() { return _ledger.TakeCallLog(); }
        [[nodiscard]] json CallLog() const { return _ledger.CallLog(); }
        [[nodiscard]] json Outstanding() const { return _ledger.Outstanding(); }
        [[nodiscard]] json Faults() const { return _ledger.Faults(); }

        // Records something the plugin did that the game would not accept.
        void Fault(std::string a_text) { _ledger.Fault(std::move(a_text)); }

        // The form ID of a known form or reference; null for null; a fault for anything else.
        [[nodiscard]] json Describe(const void* a_object);
        [[nodiscard]] FormInfo* InfoOf(const void* a_object) const;
        [[nodiscard]] GameReference* ReferenceOf(const void* a_object) const;

    private:
        friend struct GameOps;

        // Reading the scenario (WorldFromScenario.cpp).
        void Build(const json& a_scenario);
        void BuildForms(const json& a_scenario);
        std::vector<GameReference*> BuildReferences(const json& a_scenario);
        void BuildRegistries(const json& a_scenario, const std::vector<GameReference*>& a_inHighProcess);
        GameBaseForm& NewBaseForm(std::uint32_t a_formID, const json& a_desc, bool a_register);
        GameForm* ResolveForm(const json& a_ref, const char* a_autoType);
        GameReference& NewReference(const json& a_desc, std::uint32_t a_defaultFormID, GameForm* a_defaultBase);
        GamePooledString* NewPooled(std::string_view a_text);
        GamePooledString* NewForwarding(GamePooledString* a_target);
        GamePooledString* NewReferenceName(const json& a_desc);
        GameMenu* NewMenu(const json& a_desc);
        void BuildMenus(const json& a_menus);
        std::unique_ptr<VariableValue> NewVariable(const json& a_desc) const;

        void Count(Op a_op) noexcept { _ledger.Count(a_op); }
        [[nodiscard]] json TraceToJson();

        Ledger _ledger;

        // Storage with stable addresses.
        std::deque<GameBaseForm> _baseForms;
        std::deque<GameReference> _references;
        std::deque<FormInfo> _infos;
        std::deque<GameExtraList> _extraLists;
        std::unordered_set<const GameExtraList*> _knownLists;
        std::deque<GameExtraData> _extraData;
        std::vector<std::unique_ptr<std::byte[]>> _pooled;
        std::deque<GameMenu> _menus;
        // Names the game's menu-open test answers for, when the scenario sets them apart from the
        // menu list the UI holds; otherwise the test looks at that list.
        std::optional<std::unordered_set<std::string>> _openMenuNames;
        std::deque<GameMovie> _movies;
        std::deque<GameMovieRoot> _roots;
        std::deque<MenuInfo> _menuInfos;
        std::deque<RootInfo> _rootInfos;

        std::unordered_map<std::uint32_t, GameForm*> _byFormID;  // what the form lookup finds
        std::unordered_map<const void*, FormInfo*> _known;       // every form and reference
        std::unordered_map<std::uint32_t, GameReference*> _byHandle;
        std::vector<GameForm*> _keywordForms;  // in creation order
        std::uint32_t _nextFormID{ 0x00F00001 };
        std::uint32_t _nextReferenceID{ 0xFF000001 };
        std::uint32_t _nextHandle{ 0x100 };

        std::unique_ptr<GameUI> _ui;
        std::vector<GameMenu*> _menuArray;
        std::unique_ptr<GameProcessRegistry> _processRegistry;
        std::vector<std::uint32_t> _handleArray;
        std::unique_ptr<GameLoadedData> _loadedData;
        std::vector<GameForm*> _keywordArray;

        GameReference* _player{ nullptr };
        GameReference* _menuActor{ nullptr };
        std::vector<GameForm*> _menuActorKeywords;  // restored at every model set-up
        GameBaseForm* _animationKeyword{ nullptr };
        std::uint64_t _setupValue{ 0 };
        std::uint8_t _animationAnswer{ 1 };

        std::vector<void*> _sinks;

        // What the plugin holds: the fixed strings it made (with their storage) and the
        // references it looked up, each with its count.
        std::unordered_map<GamePooledString*, std::unique_ptr<std::byte[]>> _liveStrings;
        std::unordered_map<const GameReference*, int> _held;

        SetupTrace _trace;
    };
}
