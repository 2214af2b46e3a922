// The simulated game natively (with the stand-ins of sim/native in place of its assembly): the
// world a scenario describes, the game operations' checks of how the plugin calls them, the
// ledger they keep, and a model set-up played without a plugin.

#include "GameOps.h"
#include "Observer.h"
#include "Operations.h"
#include "World.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using sim::json;

namespace
{
    // The fixture holds no world, because a world takes its scenario when it is built. Each test
    // makes its own, which as a local variable is gone before the observer it refers to.
    struct WorldTest : ::testing::Test
    {
        // Unique to this process and test: other test processes and build trees share the folder.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
            (std::string("sim-world-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(::getpid()) + ".jsonl");
        sim::Observer observer{ path.string() };

        ~WorldTest() override { std::filesystem::remove(path); }

        // Builds a world just to see whether its constructor refuses the scenario. Returns the
        // text of the refusal, or an empty one if the world could be built; other exceptions pass
        // through.
        std::string ErrorOf(const json& a_scenario)
        {
            try {
                sim::World world{ a_scenario, observer };
            } catch (const sim::ScenarioError& e) {
                return e.what();
            }
            return "";
        }
    };

    json Outstanding(const sim::World& a_world, const char* a_what)
    {
        return a_world.Outstanding()[a_what]["outstanding"];
    }
}

TEST_F(WorldTest, ScenariosThatCannotBePlayedSayWhy)
{
    // Here the message need only name the base that was asked for; its wording is left open,
    // unlike the two below.
    EXPECT_NE(ErrorOf({ { "actors", { { { "base", "0x123456" } } } } }).find("0x123456"), std::string::npos);
    EXPECT_EQ(ErrorOf({ { "forms", { { { "formId", 1 }, { "type", "spell" } } } } }),
        "unknown form type \"spell\" (keyword, race, npc or form)");
    EXPECT_EQ(ErrorOf({ { "actors", { { { "crew", "captain" } } } } }),
        "unknown crew type \"captain\" (companion, elite, generic or noFlavor)");
    // The empty scenario is playable, which shows that the refusals above come from their fields.
    EXPECT_EQ(ErrorOf(json::object()), "");
}

TEST_F(WorldTest, TheDefaultFormsThePlayerAndTheMissingOnes)
{
    sim::World world{ { { "missingForms", { "0x2705E4" } } }, observer };
    ASSERT_NE(sim::game::playerCharacter, nullptr);
    EXPECT_EQ(sim::game::playerCharacter->form.formID, 0x14u);
    // The operations are called without naming a world, as the game's functions would be, so a
    // world has to be built before them.
    EXPECT_STREQ(sim::GameOps::EditorID(sim::GameOps::FormByID(0x25E194)), "ActorTypeHuman");
    EXPECT_EQ(sim::GameOps::FormByID(0x2705E4), nullptr);
    // The look-up that found nothing is in the log as well, and it is no fault. Reading the player
    // directly above left no entry.
    EXPECT_EQ(world.TakeCallLog()["formLookups"], json({ 0x25E194, 0x2705E4 }));
    EXPECT_EQ(world.Faults(), json::array());
}

TEST_F(WorldTest, FixedStringsAreCountedAndASecondReleaseIsAFault)
{
    sim::World world{ json::object(), observer };
    sim::GameFixedString name{};
    sim::GameOps::MakeFixedString(&name, "ContainerMenu", 0);
    EXPECT_EQ(sim::GameOps::PooledText(name.entry), "ContainerMenu");
    EXPECT_EQ(Outstanding(world, "fixedStrings"), 1);
    // A plain copy of the structure makes no second hold on the string: after one release the
    // count is 0, though the copy still has its entry.
    auto copy = name;
    sim::GameOps::ReleaseFixedString(&name);
    EXPECT_EQ(Outstanding(world, "fixedStrings"), 0);
    EXPECT_EQ(world.Faults(), json::array());
    sim::GameOps::ReleaseFixedString(&copy);
    ASSERT_EQ(world.Faults().size(), 1u);
    // rfind from position 0 can match at the very start and nowhere else, so this compares the
    // beginning of the message.
    EXPECT_EQ(
        world.Faults()[0].get<std::string>().rfind("release of a fixed string that holds no string of the game", 0),
        0u);
    // A reserved argument that is not 0 is a fault too; only its low 32 bits count.
    sim::GameFixedString other{};
    // The low 32 bits of this argument are 0, so the number of faults stays at 1; the argument 1
    // below raises it to 2.
    sim::GameOps::MakeFixedString(&other, "x", 0xFFFFFFFF00000000);
    EXPECT_EQ(world.Faults().size(), 1u);
    sim::GameOps::MakeFixedString(&other, "x", 1);
    EXPECT_EQ(world.Faults().size(), 2u);
}

TEST_F(WorldTest, ReferencesLookedUpByHandleMustBeReleasedOnce)
{
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "handle", 500 } } } } }, observer };
    const std::uint32_t handle = 500;
    sim::GameReference* held = nullptr;
    // A successful look-up also takes a hold on the reference, which the caller has to give back
    // with ReleaseRef. A handle that nobody has gives a null pointer.
    sim::GameOps::RefByHandle(&handle, &held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Outstanding(world, "references"), 1);
    sim::GameOps::ReleaseRef(held);
    EXPECT_EQ(Outstanding(world, "references"), 0);
    sim::GameOps::ReleaseRef(held);
    // The scenario gave the actor no form identifier, so the message shows the one the world
    // assigned.
    EXPECT_EQ(world.Faults(), json({ "release of reference 0xFF000001 that is not held" }));
    const std::uint32_t nobody = 501;
    sim::GameReference* none = nullptr;
    sim::GameOps::RefByHandle(&nobody, &none);
    EXPECT_EQ(none, nullptr);
    // The failed look-up of 501 is logged too, in call order.
    EXPECT_EQ(world.TakeCallLog()["handleLookups"], json({ 500, 501 }));
}

TEST_F(WorldTest, AModelSetUpWithoutThePluginBuildsThePlayer)
{
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "inDialogue", true }, { "crew", "companion" } } } } },
        observer };
    const auto setup = world.ModelSetup({ { "count", 2 } });
    EXPECT_EQ(setup["npcBase"], 0x7);
    EXPECT_EQ(setup["results"], (json{ { "npcBase", 0x7 }, { "animations", 1 }, { "armour", 0 } }));
    // The actor passed on is 0x14, the player, although a companion in dialogue is part of the
    // scenario.
    EXPECT_EQ(setup["callees"]["armour"][0]["actor"], 0x14);
    EXPECT_EQ(setup["count"], 2);
    EXPECT_EQ(world.Faults(), json::array());
}
