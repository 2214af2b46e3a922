// The world's queries and the events played in it; the game calls into the plugin through the
// guarded caller.

#include "World.h"

#include "GameEntry.h"
#include "GameOps.h"
#include "GuardedCall.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace sim
{
    // Plays a scenario's events in the simulated world and reports the outcome as JSON.
    // Construction builds the object graph first and then publishes its main addresses in the
    // game's globals; destruction clears them, so the lifetimes of two worlds must not overlap.
    // The event methods resolve the forms an event names, then change the world or call the plugin
    // through CallPlugin. Menu-model runs leave their calls in the model's trace, which is turned
    // into JSON afterwards.
    World::World(const json& a_scenario, Observer& a_observer) : _ledger(a_observer), _vtables(*this)
    {
        Build(a_scenario);
        game::playerCharacter = _forms.player;
        game::ui = _menuSystem.ui.get();
        game::processRegistry = _forms.processRegistry.get();
        game::loadedData = _forms.loadedData.get();
    }

    World::~World()
    {
        game::playerCharacter = nullptr;
        game::ui = nullptr;
        game::processRegistry = nullptr;
        game::loadedData = nullptr;
    }

    json World::Describe(const void* a_object)
    {
        if (a_object == nullptr) {
            return nullptr;
        }
        // Looked up before the cast: a known object is read as a GameForm, which therefore has to
        // sit at the start of base forms and references alike.
        if (InfoOf(a_object) != nullptr) {
            return static_cast<const GameForm*>(a_object)->formID;
        }
        Fault(fmt::format(
            "the plugin passed {}, which is no form of the game", Hex(reinterpret_cast<std::uintptr_t>(a_object))));
        return "unknown " + Hex(reinterpret_cast<std::uintptr_t>(a_object));
    }

    json World::TraceToJson()
    {
        json npc = json::array(), animations = json::array(), armour = json::array();
        for (const auto& call : _model.trace.npc) {
            npc.push_back({ { "argument", Describe(call.argument) } });
        }
        for (const auto& call : _model.trace.animations) {
            animations.push_back({ { "actor", Describe(call.actor) }, { "keyword", Describe(call.keyword) },
                { "answer", call.answer } });
        }
        for (const auto& call : _model.trace.armour) {
            armour.push_back({ { "actor", Describe(call.actor) }, { "value", call.value }, { "answer", call.answer },
                { "items", call.items } });
        }
        return { { "npcBase", npc }, { "animations", animations }, { "armour", armour } };
    }

    json World::ModelSetup(const json& a_event)
    {
        // A count of 0 still runs once, so there is a result to describe.
        const auto count = std::max<std::uint64_t>(1, GetU64(a_event, "count", 1));
        MenuModelContext context{};
        // A key that is present decides even when it is null, which passes a null pointer; an
        // absent key takes the world's own value. ResolveForm gets no type here, so an unknown
        // editor ID throws instead of making a form.
        context.playerBase = reinterpret_cast<GameBaseForm*>(a_event.contains("playerBase")
                ? ResolveForm(a_event.at("playerBase"), nullptr)
                : (_forms.player != nullptr ? _forms.player->baseObject : nullptr));
        context.menuActor = a_event.contains("menuActor")
            ? reinterpret_cast<GameReference*>(ResolveForm(a_event.at("menuActor"), nullptr))
            : _model.menuActor;
        context.keyword = _model.animationKeyword;
        context.playerActor = a_event.contains("playerActor")
            ? reinterpret_cast<GameReference*>(ResolveForm(a_event.at("playerActor"), nullptr))
            : _forms.player;
        context.value = GetU64(a_event, "value", _model.setupValue);
        context.world = this;
        BindMenuModelCallees(this);

        // Each set-up starts from a fresh model: the menu actor's keywords as the scenario gave them.
        const auto run = [&](void (*a_function)(MenuModelContext*), MenuModelContext& a_context) {
            if (_model.menuActor != nullptr) {
                _model.menuActor->form.info->keywords = _model.menuActorKeywords;
                _model.menuActor->form.info->armour.clear();
            }
            // Cleared per run, so with a count of 5 the trace shows the fifth run alone.
            _model.trace.npc.clear();
            _model.trace.animations.clear();
            _model.trace.armour.clear();
            // The context is copied afresh as well, so results written by one run are not seen by
            // the next.
            a_context = context;
            (void)CallPlugin(*this, "the game's call of the menu-model function",
                reinterpret_cast<const void*>(a_function), { &a_context });
        };
        const auto details = [&](const MenuModelContext& a_context, std::chrono::nanoseconds a_elapsed) {
            // Read from the actor after the last run, so the lists show what the set-up did to
            // them.
            json keywords = json::array();
            json worn = json::array();
            if (_model.menuActor != nullptr) {
                for (const auto* keyword : _model.menuActor->form.info->keywords) {
                    keywords.push_back(
                        keyword->info->editorID.empty() ? Hex(keyword->formID) : keyword->info->editorID);
                }
                worn = _model.menuActor->form.info->armour;
            }
            auto callees = TraceToJson();
            return json{
                { "npcBase", callees["npcBase"].empty() ? json(nullptr) : callees["npcBase"][0]["argument"] },
                { "callees", callees },
                { "results",
                    { { "npcBase", Describe(a_context.npcResult) }, { "animations", a_context.animationResult },
                        { "armour", a_context.armourResult } } },
                { "menuActorKeywords", keywords },
                { "menuActorArmour", worn },
                { "elapsedNs", a_elapsed.count() },
            };
        };
        const auto timed = [&](void (*a_function)(MenuModelContext*)) {
            MenuModelContext used{};
            const auto start = std::chrono::steady_clock::now();
            for (std::uint64_t i = 0; i < count; ++i) {
                run(a_function, used);
            }
            // The clock is read before details starts, so the time covers the runs and their
            // resets but not the making of the report.
            return details(used, std::chrono::steady_clock::now() - start);
        };

        json result = timed(SimMenuModelSetUp);
        result["count"] = count;
        if (Get<bool>(a_event, "twin", false)) {
            // The twin goes through the same resets and count, which keeps the two results
            // comparable.
            result["twin"] = timed(SimMenuModelSetUpTwin);
        }
        return result;
    }

    json World::GameLoad()
    {
        const GameLoadEvent event{};
        json answers = json::array();
        // Walks a copy, since a handler may add or remove sinks while it runs and would otherwise
        // invalidate the loop.
        for (void* sink : std::vector<void*>(_sinks)) {
            // The first word of a sink object is the pointer to its table of functions.
            const auto* const* vtable = *static_cast<const void* const* const*>(sink);
            // The answer is a 32-bit notify-control value: the rest of RAX is the plugin's garbage.
            answers.push_back(
                static_cast<std::uint32_t>(CallPlugin(*this, "the load-game sink's slot 1 (handle the event)",
                    vtable[kSlotHandleEvent], { sink, &event, &game::loadGameSource })));
        }
        return { { "sinks", _sinks.size() }, { "answers", answers } };
    }

    json World::SetBase(const json& a_event)
    {
        // ResolveForm finds references by form ID alone; its search by editor ID covers base
        // forms. A null or absent actor ends in the error below.
        auto* ref = ReferenceOf(ResolveForm(Get<json>(a_event, "actor", nullptr), nullptr));
        if (ref == nullptr) {
            throw ScenarioError("setBase names no reference: " + a_event.dump());
        }
        // An unknown editor ID makes a new NPC base, an unknown form ID throws, and null takes the
        // base away.
        ref->baseObject = ResolveForm(Get<json>(a_event, "base", nullptr), "npc");
        return { { "actor", ref->form.formID }, { "base", Describe(ref->baseObject) } };
    }

    json World::SetMenus(const json& a_event)
    {
        if (!_menuSystem.ui) {
            throw ScenarioError("setMenus in a game without a UI");
        }
        // The GameUI object is kept and refilled, so game::ui stays valid. A list of open names
        // from the scenario is not changed by this and goes on answering the menu-open test.
        BuildMenus(Get<json>(a_event, "menus", json::array()));
        return { { "menus", _menuSystem.ui->menuCount } };
    }
}
