// The simulated game natively (sim/native stands in for its assembly): the scenario's world, the
// operations' checks of how they are called, their ledger, and a set-up without a plugin.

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
    struct WorldTest : ::testing::Test
    {
        // Unique to this process and test: other test processes and build trees share the folder.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
            (std::string("sim-world-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(::getpid()) + ".jsonl");
        sim::Observer observer{ path.string() };

        ~WorldTest() override { std::filesystem::remove(path); }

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
    EXPECT_NE(ErrorOf({ { "actors", { { { "base", "0x123456" } } } } }).find("0x123456"), std::string::npos);
    EXPECT_EQ(ErrorOf({ { "forms", { { { "formId", 1 }, { "type", "spell" } } } } }),
        "unknown form type \"spell\" (keyword, race, npc or form)");
    EXPECT_EQ(ErrorOf({ { "actors", { { { "crew", "captain" } } } } }),
        "unknown crew type \"captain\" (companion, elite, generic or noFlavor)");
    EXPECT_EQ(ErrorOf(json::object()), "");
}

TEST_F(WorldTest, TheDefaultFormsThePlayerAndTheMissingOnes)
{
    sim::World world{ { { "missingForms", { "0x2705E4" } } }, observer };
    ASSERT_NE(sim::game::playerCharacter, nullptr);
    EXPECT_EQ(sim::game::playerCharacter->form.formID, 0x14u);
    EXPECT_STREQ(sim::GameOps::EditorID(world, sim::GameOps::FormByID(world, 0x25E194)), "ActorTypeHuman");
    EXPECT_EQ(sim::GameOps::FormByID(world, 0x2705E4), nullptr);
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
    auto copy = name;
    sim::GameOps::ReleaseFixedString(world, &name);
    EXPECT_EQ(Outstanding(world, "fixedStrings"), 0);
    EXPECT_EQ(world.Faults(), json::array());
    sim::GameOps::ReleaseFixedString(world, &copy);
    ASSERT_EQ(world.Faults().size(), 1u);
    EXPECT_EQ(
        world.Faults()[0].get<std::string>().rfind("release of a fixed string that holds no string of the game", 0),
        0u);
    // A reserved argument that is not 0 is a fault too; only its low 32 bits count.
    sim::GameFixedString other{};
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
    sim::GameOps::RefByHandle(world, &handle, &held);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Outstanding(world, "references"), 1);
    sim::GameOps::ReleaseRef(world, held);
    EXPECT_EQ(Outstanding(world, "references"), 0);
    sim::GameOps::ReleaseRef(world, held);
    EXPECT_EQ(world.Faults(), json({ "release of reference 0xFF000001 that is not held" }));
    const std::uint32_t nobody = 501;
    sim::GameReference* none = nullptr;
    sim::GameOps::RefByHandle(world, &nobody, &none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(world.TakeCallLog()["handleLookups"], json({ 500, 501 }));
}

TEST_F(WorldTest, AModelSetUpWithoutThePluginBuildsThePlayer)
{
    sim::World world{ { { "actors", { { { "name", "Ilse" }, { "inDialogue", true }, { "crew", "companion" } } } } },
        observer };
    const auto setup = world.ModelSetup({ { "count", 2 } });
    EXPECT_EQ(setup["npcBase"], 0x7);
    EXPECT_EQ(setup["results"], (json{ { "npcBase", 0x7 }, { "animations", 1 }, { "armour", 0 } }));
    EXPECT_EQ(setup["callees"]["armour"][0]["actor"], 0x14);
    EXPECT_EQ(setup["count"], 2);
    EXPECT_EQ(world.Faults(), json::array());
}
