// The simulated game natively (sim/native stands in for its assembly): the scenario's world, the
// operations' checks of how they are called, their ledger, and a set-up without a plugin.

#include "GameOps.h"
#include "Observer.h"
#include "Operations.h"
#include "World.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using sim::json;

namespace
{
    // Fixture for tests that need an observer with a file of its own. Its members initialise in
    // declaration order: the path first, then the observer built from it. A test may build several
    // worlds on the one observer.
    struct WorldTest : ::testing::Test
    {
        // Unique to this process and test: other test processes and build trees share the folder.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
            (std::string("sim-world-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(::getpid()) + ".jsonl");
        sim::Observer observer{ path.string() };

        // The body runs before the members are destroyed, so the file is removed while the
        // observer still exists. If no file was ever created, remove only returns false.
        ~WorldTest() override { std::filesystem::remove(path); }

        // Builds a world just to see whether its constructor refuses the scenario. The text of a
        // ScenarioError is returned; the last return is reached only when the world was built. An
        // exception of another type passes through and fails the test.
        std::string ErrorOf(const json& a_scenario)
        {
            try {
                // The world lives only inside the try block, so it is gone again before the next
                // call builds one.
                sim::World world{ a_scenario, observer };
            } catch (const sim::ScenarioError& e) {
                return e.what();
            }
            return "";
        }
    };

    // Reads one count of the world's ledger. a_what picks the kind, such as "fixedStrings" or
    // "references", and the count is what was handed out and not yet released.
    json Outstanding(const sim::World& a_world, const char* a_what)
    {
        return a_world.Outstanding()[a_what]["outstanding"];
    }
}

TEST_F(WorldTest, ScenariosThatCannotBePlayedSayWhy)
{
    // Only the form ID is searched for, so the wording around it is left open, while the next two
    // checks fix their whole text.
    EXPECT_NE(ErrorOf({ { "actors", { { { "base", "0x123456" } } } } }).find("0x123456"), std::string::npos);
    EXPECT_EQ(ErrorOf({ { "forms", { { { "formId", 1 }, { "type", "spell" } } } } }),
        "unknown form type \"spell\" (keyword, race, npc or form)");
    EXPECT_EQ(ErrorOf({ { "actors", { { { "crew", "captain" } } } } }),
        "unknown crew type \"captain\" (companion, elite, generic or noFlavor)");
    // A scenario without a single key can be played: the defaults are enough to build a world.
    EXPECT_EQ(ErrorOf(json::object()), "");
}

// Each refusal of the world's reader, tripped by the smallest scenario that breaks its rule.
TEST_F(WorldTest, EachRuleOfTheWorldRefusesWithItsText)
{
    // The first two cases below give this ID a second time, once to an actor and once to an
    // actor's base form. All three share one set of form IDs, so both must be refused.
    const json keyword = { { "formId", "0x800" }, { "type", "keyword" } };
    // Wraps the description of a value as the variable "x" of the only menu in the UI, so that a
    // case shows just the part that breaks the rule.
    const auto variable = [](json a_desc) {
        return json{ { "ui", { { "menus", { { { "variables", { { "x", a_desc } } } } } } } } };
    };
    // Each case pairs a scenario with the complete text of its refusal. The limits are tight:
    // 0x100000000 is 4294967296, the first number that does not fit in 32 bits, and a byte 0xFF
    // can never occur in UTF-8. The quoted JSON is printed in decimal even where the case is
    // written in hexadecimal.
    const std::vector<std::pair<json, std::string>> cases = {
        { { { "forms", { keyword } }, { "actors", { { { "formId", "0x800" } } } } },
            "two objects have the form ID 0x800" },
        { { { "forms", { keyword } }, { "actors", { { { "baseFormId", "0x800" } } } } },
            "two objects have the form ID 0x800" },
        { { { "forms", { { { "type", "keyword" } } } } }, "a form needs a 32-bit \"formId\": {\"type\":\"keyword\"}" },
        { { { "forms", { { { "formId", 0x100000000 } } } } },
            "a form needs a 32-bit \"formId\": {\"formId\":4294967296}" },
        { { { "actors", { { { "handle", 7 } }, { { "handle", 7 } } } } }, "two references have the handle 7" },
        { { { "actors", { { { "keywords", { { 1 } } } } } } }, "a form is named by its form ID or editor ID: [1]" },
        { { { "actors", { { { "position", { 0, 0 } } } } } },
            "a position has three coordinates: {\"position\":[0,0]}" },
        { { { "actors", { { { "position", { "x", 0, 0 } } } } } },
            "a coordinate is not a number, \"nan\", \"inf\" or \"-inf\": \"x\"" },
        { { { "actors", { { { "handle", -1 } } } } }, "handle is not an unsigned number: -1" },
        { variable({ { "type", "float" } }), "unknown value type \"float\"" },
        { variable({ { "type", "wstring" }, { "value", "\xFF" } }), "a wide string value is not UTF-8" },
    };
    for (const auto& [scenario, error] : cases) {
        // The replace handler is needed for the last case: a strict dump throws on its 0xFF byte,
        // and a failed check would then end in that exception instead of printing the scenario.
        EXPECT_EQ(ErrorOf(scenario), error) << scenario.dump(-1, ' ', true, json::error_handler_t::replace);
    }
    // The counterpart of the last case: 0xC3 0xA9 is a valid two-byte sequence, so the same path
    // must accept it.
    EXPECT_EQ(ErrorOf(variable({ { "type", "wstring" }, { "value", "\xC3\xA9" } })), "");

    // The events that name what the world lacks.
    sim::World world{ { { "ui", nullptr } }, observer };
    using Event = json (sim::World::*)(const json&);
    // Pointers to members let one loop drive different events. The two SetBase cases fail at
    // different steps: "Nobody" resolves to nothing, while "ActorTypeHuman" resolves to a form
    // that is not a reference. The last case depends on the null "ui" of this world.
    const std::vector<std::tuple<Event, json, std::string>> events = {
        { &sim::World::SetBase, { { "actor", "Nobody" } }, "no form with the editor ID \"Nobody\" in the scenario" },
        { &sim::World::SetBase, { { "actor", "ActorTypeHuman" } },
            "setBase names no reference: {\"actor\":\"ActorTypeHuman\"}" },
        { &sim::World::SetMenus, { { "menus", json::array() } }, "setMenus in a game without a UI" },
    };
    for (const auto& [event, desc, error] : events) {
        // The inner handler checks the text and the macro checks the type. An event that does not
        // throw at all fails here, which a plain try and catch would let pass.
        EXPECT_THROW(
            {
                try {
                    (void)(world.*event)(desc);
                } catch (const sim::ScenarioError& e) {
                    EXPECT_EQ(std::string(e.what()), error);
                    // Without this rethrow EXPECT_THROW would see no exception and fail every
                    // case.
                    throw;
                }
            },
            sim::ScenarioError);
    }
}

TEST_F(WorldTest, TheDefaultFormsThePlayerAndTheMissingOnes)
{
    sim::World world{ { { "missingForms", { "0x2705E4" } } }, observer };
    // The scenario names no actors, yet the player must exist. ASSERT stops the test here because
    // the next line dereferences the pointer.
    ASSERT_NE(sim::game::playerCharacter, nullptr);
    EXPECT_EQ(sim::game::playerCharacter->form.formID, 0x14u);
    EXPECT_STREQ(sim::GameOps::EditorID(world, sim::GameOps::FormByID(world, 0x25E194)), "ActorTypeHuman");
    EXPECT_EQ(sim::GameOps::FormByID(world, 0x2705E4), nullptr);
    // The log holds the lookups in call order and includes the one that found nothing. As the next
    // check shows, asking for a missing form is no fault.
    EXPECT_EQ(world.TakeCallLog()["formLookups"], json({ 0x25E194, 0x2705E4 }));
    EXPECT_EQ(world.Faults(), json::array());
}

TEST_F(WorldTest, FixedStringsAreCountedAndASecondReleaseIsAFault)
{
    sim::World world{ json::object(), observer };
    sim::GameFixedString name{};
    sim::GameOps::MakeFixedString(world, &name, "ContainerMenu", 0);
    EXPECT_EQ(sim::GameOps::PooledText(name.entry), "ContainerMenu");
    EXPECT_EQ(Outstanding(world, "fixedStrings"), 1);
    // A plain copy of the string object points at the same pool entry but is not counted:
    // releasing the original alone brings the ledger to 0. The copy then serves for the second
    // release.
    auto copy = name;
    sim::GameOps::ReleaseFixedString(world, &name);
    EXPECT_EQ(Outstanding(world, "fixedStrings"), 0);
    EXPECT_EQ(world.Faults(), json::array());
    sim::GameOps::ReleaseFixedString(world, &copy);
    ASSERT_EQ(world.Faults().size(), 1u);
    // rfind with position 0 can match only at the start, so this compares the beginning of the
    // fault and leaves the rest of its text open.
    EXPECT_EQ(
        world.Faults()[0].get<std::string>().rfind("release of a fixed string that holds no string of the game", 0),
        0u);
    // A reserved argument that is not 0 is a fault too; only its low 32 bits count.
    sim::GameFixedString other{};
    // The low half of 0xFFFFFFFF00000000 is 0, so the count stays at the 1 left by the second
    // release. The argument 1 in the next call raises it to 2.
    sim::GameOps::MakeFixedString(world, &other, "x", 0xFFFFFFFF00000000);
    EXPECT_EQ(world.Faults().size(), 1u);
    sim::GameOps::MakeFixedString(world, &other, "x", 1);
    EXPECT_EQ(world.Faults().size(), 2u);
}

// Two worlds side by side: an operation acts on the world it is given, and a string one world made
// is no string of the other.
TEST_F(WorldTest, OperationsActOnTheWorldTheyAreGiven)
{
    sim::World first{ json::object(), observer };
    sim::World second{ json::object(), observer };
    sim::GameFixedString name{};
    sim::GameOps::MakeFixedString(first, &name, "ContainerMenu", 0);
    EXPECT_EQ(Outstanding(first, "fixedStrings"), 1);
    EXPECT_EQ(Outstanding(second, "fixedStrings"), 0);
    // The refused release must be noted by the second world only. The first world still counts its
    // string, which is why the release further down succeeds without a fault.
    sim::GameOps::ReleaseFixedString(second, &name);
    ASSERT_EQ(second.Faults().size(), 1u);
    EXPECT_EQ(
        second.Faults()[0].get<std::string>().rfind("release of a fixed string that holds no string of the game", 0),
        0u);
    sim::GameOps::ReleaseFixedString(first, &name);
    EXPECT_EQ(Outstanding(first, "fixedStrings"), 0);
    EXPECT_EQ(first.Faults(), json::array());
}

TEST_F(WorldTest, ReferencesLookedUpByHandleMustBeReleasedOnce)
{
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "handle", 500 } } } } }, observer };
    const std::uint32_t handle = 500;
    sim::GameReference* held = nullptr;
    // A successful lookup stores the reference in the holder and counts it as held; the caller
    // owes one ReleaseRef for it.
    sim::GameOps::RefByHandle(world, &handle, &held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Outstanding(world, "references"), 1);
    sim::GameOps::ReleaseRef(world, held);
    EXPECT_EQ(Outstanding(world, "references"), 0);
    sim::GameOps::ReleaseRef(world, held);
    // The scenario gives the actor no form ID, so the fault names the one the world assigned,
    // 0xFF000001. The text is compared whole, which also proves that the first release added no
    // fault.
    EXPECT_EQ(world.Faults(), json({ "release of reference 0xFF000001 that is not held" }));
    const std::uint32_t nobody = 501;
    sim::GameReference* none = nullptr;
    sim::GameOps::RefByHandle(world, &nobody, &none);
    EXPECT_EQ(none, nullptr);
    // Both handles are logged, the unknown one as well.
    EXPECT_EQ(world.TakeCallLog()["handleLookups"], json({ 500, 501 }));
}

namespace
{
    // A sink of the plugin whose deleting destructor points the sink at another table.
    struct ChangingSink
    {
        // The only field, so it lies at the start of the object, where the release code looks for
        // the table pointer.
        const void* const* vtable;
    };

    // Only the address of this table matters: the check compares the sink's table pointer before
    // and after the destructor has run.
    const void* const kOtherTable[1] = { nullptr };

    // Sits in slot 0, the place of the deleting destructor. It frees nothing, since the sink is a
    // local variable of the test; it only overwrites the table pointer and returns the address it
    // was given.
    std::uint64_t ChangeTheTable(std::uint64_t a_sink, std::uint64_t, std::uint64_t, std::uint64_t)
    {
        reinterpret_cast<ChangingSink*>(a_sink)->vtable = kOtherTable;
        return a_sink;
    }

    const void* const kChangingTable[1] = { reinterpret_cast<const void*>(&ChangeTheTable) };
}

// Each check of an operation, tripped on purpose by the call a careless plugin could make: exactly one fault, its text.
TEST_F(WorldTest, EachMistakeOfTheCallerIsOneFault)
{
    // All cases share this world, so its faults pile up from case to case, and a case must leave
    // nothing else behind that a later one would notice.
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "handle", 500 } } } } }, observer };
    auto* actor = world.Forms().byHandle.at(500);
    auto* keyword = sim::GameOps::FormByID(world, 0x25E194);
    ASSERT_NE(keyword, nullptr);
    // These objects have the right types and valid addresses, but the world never made them, so a
    // check has to recognise them by address. The expected texts print &strayForm where some calls
    // pass &strayForm.form; the two agree only while form is the first member.
    sim::GameBaseForm strayForm{};
    sim::GameReference strayRef{};
    sim::GameExtraList strayList{};
    sim::GameUI strayUI{};
    sim::GameEventSource straySource{};
    sim::GameFixedString unmade{};
    // Addresses differ from run to run, so the expected texts are put together here with the
    // operations' own formatting.
    const auto at = [](const void* a_object) { return sim::GameOps::Address(a_object); };
    const std::uint32_t handle = 500;
    std::uint32_t result = 0;
    using Slot = std::uint64_t (*)(sim::World&, const void*);
    using Destructor = void* (*)(sim::World&, void*, std::uint32_t);
    ChangingSink sink{ kChangingTable };

    // The lambdas capture by reference and run only in the loop below, so the objects above must
    // outlive this list.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        { [&] {
             sim::GameReference* holder = nullptr;
             sim::GameOps::RefByHandle(world, nullptr, &holder);
         },
            "reference by handle: null handle or holder" },
        { [&] {
             // The holder starts out non-null, which is the mistake. The lookup still replaces it
             // with the real reference, so the release that follows is proper, adds no second
             // fault and keeps the ledger at 0.
             sim::GameReference* holder = &strayRef;
             sim::GameOps::RefByHandle(world, &handle, &holder);
             sim::GameOps::ReleaseRef(world, holder);
         },
            "reference by handle: the holder already holds a reference, which is now lost" },
        { [&] { sim::GameOps::ReleaseRef(world, &strayRef); },
            "release a reference: argument 1 (" + at(&strayRef) + ") is no reference of the game" },
        { [&] { sim::GameOps::InDialogue(world, nullptr, 0, 0, &result); },
            "in dialogue: null reference slot or result" },
        { [&] { sim::GameOps::InDialogue(world, &actor, 0, 0x7, &result); },
            "in dialogue: argument 3 should be 0 but is 0x7" },
        { [&] { (void)sim::GameOps::Distance(world, actor, &strayRef, 0); },
            "distance: argument 2 (" + at(&strayRef) + ") is no reference of the game" },
        { [&] { (void)sim::GameOps::Race(world, 0, 0, &strayForm); },
            "race: argument 3 (" + at(&strayForm) + ") is no form of the game" },
        { [&] { (void)sim::GameOps::Teammate(world, 1, 0, actor); },
            "player teammate: argument 1 should be 0 but is 0x1" },
        { [&] { (void)sim::GameOps::HasKeyword(world, actor, &strayForm.form); },
            "has keyword: argument 2 (" + at(&strayForm) + ") is no form of the game" },
        { [&] { sim::GameOps::RemoveKeyword(world, &strayRef, keyword); },
            "remove keyword: argument 1 (" + at(&strayRef) + ") is no reference of the game" },
        { [&] { sim::GameOps::AddKeyword(world, actor, &strayForm.form); },
            "add keyword: argument 2 (" + at(&strayForm) + ") is no form of the game" },
        { [&] { (void)sim::GameOps::NativeFullName(world, &strayForm.form); },
            "native full name: argument 1 (" + at(&strayForm) + ") is no form of the game" },
        { [&] {
             (void)sim::GameOps::RuntimeCast(world, keyword, 8, &sim::game::formClassType, &sim::game::fullNameType, 0);
         },
            "run-time cast: offset 8 and reference flag 0 should both be 0" },
        { [&] {
             (void)sim::GameOps::RuntimeCast(world, keyword, 0, &sim::game::fullNameType, &sim::game::formClassType, 0);
         },
            "run-time cast: from " + at(&sim::game::fullNameType) + " to " + at(&sim::game::formClassType) +
                " is not form class to full-name component" },
        { [&] { (void)sim::GameOps::ExtraData(world, &strayList, sim::kExtraTextName); },
            "extra data: " + at(&strayList) + " is no extra-data list of the game" },
        { [&] { (void)sim::GameOps::ExtraData(world, actor->extraList, sim::kExtraTextName); },
            "extra data: the list is read without its lock" },
        { [&] { sim::GameOps::Lock(world, &strayList.lock); },
            "lock: " + at(&strayList.lock) + " is not the lock of an extra-data list" },
        { [&] { sim::GameOps::Unlock(world, &actor->extraList->lock); },
            "unlock of an extra-data list that is not locked" },
        { [&] { (void)sim::GameOps::MakeFixedString(world, &unmade, nullptr, 0); },
            "make a fixed string: null string object or text" },
        { [&] { (void)sim::GameOps::MenuOpen(world, &strayUI, &unmade); },
            "menu open: " + at(&strayUI) + " is not the game's UI" },
        { [&] { (void)sim::GameOps::MenuOpen(world, sim::game::ui, &unmade); },
            "menu open: the name is not a fixed string of the game" },
        { [&] { (void)sim::GameOps::GetVariable(world, nullptr, nullptr, "root.x"); },
            "get variable: null value record or path" },
        { [&] { sim::GameOps::RegisterSink(world, &straySource, &sink); },
            "register sink: source " + at(&straySource) + " or sink " + at(&sink) + " is wrong" },
        { [&] {
             // Here the registration itself is correct; the fault comes from the release, which
             // runs ChangeTheTable. The sink keeps the other table afterwards, so this case works
             // once per sink.
             sim::GameOps::RegisterSink(world, sim::GameOps::LoadGameSource(world), &sink);
             sim::ReleaseLoadGameSinks(world);
         },
            "the load-game sink's deleting destructor changed the sink (" + at(&sink) +
                "), a static object of the plugin: its table pointer " + at(kChangingTable) + " is now " +
                at(kOtherTable) },
        { [&] { (void)reinterpret_cast<Slot>(actor->form.vtable[5])(world, actor); },
            "the plugin called slot 5 of a form (" + at(actor) + "), which it has no business calling" },
        { [&] {
             (void)reinterpret_cast<Destructor>(actor->form.vtable[sim::kSlotDeletingDestructor])(world, actor, 1);
         },
            "the plugin called the deleting destructor (slot 0, flags 1) of a form (" + at(actor) +
                "), which is not its to destroy" },
        { [&] { (void)world.Describe(&strayForm); },
            "the plugin passed " + at(&strayForm) + ", which is no form of the game" },
    };
    for (const auto& [call, fault] : cases) {
        const auto before = world.Faults().size();
        call();
        const auto faults = world.Faults();
        // Comparing with the count before the call catches a missing fault as well as a second
        // one. ASSERT is needed because back() on an empty array is undefined.
        ASSERT_EQ(faults.size(), before + 1) << fault;
        EXPECT_EQ(faults.back(), fault);
    }
    // No mistaken call may leave a reference held.
    EXPECT_EQ(Outstanding(world, "references"), 0);
}

TEST_F(WorldTest, AModelSetUpWithoutThePluginBuildsThePlayer)
{
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "inDialogue", true }, { "crew", "companion" } } } } },
        observer };
    const auto setup = world.ModelSetup({ { "count", 2 } });
    EXPECT_EQ(setup["npcBase"], 0x7);
    // The whole object is compared, so a further result would fail the test too.
    EXPECT_EQ(setup["results"], (json{ { "npcBase", 0x7 }, { "animations", 1 }, { "armour", 0 } }));
    // 0x14 is the player's form ID, so the first armour call goes to the player and not to Ilse,
    // the scenario's only actor.
    EXPECT_EQ(setup["callees"]["armour"][0]["actor"], 0x14);
    EXPECT_EQ(setup["count"], 2);
    EXPECT_EQ(world.Faults(), json::array());
}
