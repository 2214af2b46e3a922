#pragma once
// The simulated game world a scenario describes (built by WorldFromScenario.cpp), laid out byte for byte as the plugin
// reads it, and the events played in it. It is made of its forms and references, UI, menu model and load-game sinks;
// its ledger keeps what the plugin did. Game operations act on the world their entry names.

#include "FormRegistry.h"
#include "GameOps.h"
#include "Json.h"
#include "Layout.h"
#include "Ledger.h"
#include "MenuModelState.h"
#include "MenuSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace sim
{
    class Observer;

    class World
    {
    public:
        World(const json& a_scenario, Observer& a_observer);
        World(const World&) = delete;
        World& operator=(const World&) = delete;
        ~World();

        [[nodiscard]] json ModelSetup(const json& a_event);
        [[nodiscard]] json GameLoad();
        [[nodiscard]] json SetBase(const json& a_event);
        [[nodiscard]] json SetMenus(const json& a_event);

        // What the game was asked since the last call, what was not given back, and the faults (safe from any thread).
        [[nodiscard]] json TakeCallLog() { return _ledger.TakeCallLog(); }
        [[nodiscard]] json CallLog() const { return _ledger.CallLog(); }
        [[nodiscard]] json Outstanding() const { return _ledger.Outstanding(); }
        [[nodiscard]] json Faults() const { return _ledger.Faults(); }

        void Fault(std::string a_text) { _ledger.Fault(std::move(a_text)); }

        // The form ID of a known form or reference; null for null; a fault for anything else.
        [[nodiscard]] json Describe(const void* a_object);
        [[nodiscard]] FormInfo* InfoOf(const void* a_object) const { return _forms.InfoOf(a_object); }
        [[nodiscard]] GameReference* ReferenceOf(const void* a_object) const { return _forms.ReferenceOf(a_object); }

        // The parts the game operations act on.
        [[nodiscard]] Ledger& Calls() noexcept { return _ledger; }
        [[nodiscard]] FormRegistry& Forms() noexcept { return _forms; }
        [[nodiscard]] MenuSystem& Menus() noexcept { return _menuSystem; }
        [[nodiscard]] MenuModelState& Model() noexcept { return _model; }
        [[nodiscard]] std::vector<void*>& LoadGameSinks() noexcept { return _sinks; }

    private:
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

        [[nodiscard]] json TraceToJson();

        Ledger _ledger;
        GameVTables _vtables;  // before anything is built: the objects point into them
        FormRegistry _forms;
        MenuSystem _menuSystem;
        MenuModelState _model;
        std::vector<void*> _sinks;
    };
}
