// Hook 1's decision over a fake game: the exits in order, the candidates collected, ordered and
// tested nearest first up to the one selected, the selection answered, and the lines logged.

#include "MenuModelSwitch.h"

#include <gmock/gmock.h>
#include "table_cases.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
    // What the decision logged, in order. The level is put in front as a word, so one comparison
    // covers order, level and text.
    std::vector<std::string> g_lines;
}

void WritePluginLine(LogLevel a_level, const std::string& a_line, std::source_location)
{
    g_lines.push_back((a_level == LogLevel::error ? "error " : "info ") + a_line);
}

namespace
{
    using testing::ElementsAre;

    constexpr std::uint32_t kHumanRace = 0x347D;

    struct NpcBase
    {
        const char* name;
    };

    // An actor in high process as the fake game answers for it.
    struct FakeActor
    {
        const char* name;
        RE::Position3 position;
        // The defaults describe a human actor outside dialogue with no base, so a world spells out
        // only what differs. Actors share the form ID 0x1000 unless one is given; here that is the
        // player alone.
        bool inDialogue = false;
        const NpcBase* base = nullptr;
        std::uint32_t formID = 0x1000;
        std::uint8_t formType = RE::TESForm::kActorFormType;
        std::set<TargetKeyword> keywords{ TargetKeyword::kActorTypeHuman };
    };

    struct World
    {
        bool menuOpen = true;
        bool takeAllVisible = true;
        std::vector<std::uint32_t> handles;  // a handle n > 1 names actors[n - 2]
        std::vector<FakeActor> actors;
    };

    // The fake game: what the decision asked, in order.
    class FakeGame
    {
    public:
        using Ref = const FakeActor*;
        using Base = const NpcBase*;

        // The world is kept by reference and must outlive the game, which is why the tests hold it
        // in a named object.
        explicit FakeGame(const World& a_world) : _world(a_world) {}

        class Registry
        {
        public:
            using Ref = const FakeActor*;

            explicit Registry(const FakeGame& a_game) : _game(a_game) {}

            std::uint32_t Count() const { return static_cast<std::uint32_t>(_game._world.handles.size()); }
            std::uint32_t HandleAt(std::uint32_t a_index) const { return _game._world.handles[a_index]; }
            Ref Lookup(std::uint32_t a_handle) const
            {
                _game.asked.push_back("lookup " + std::to_string(a_handle));
                // The subtraction is unsigned, so handles 0 and 1 wrap to huge numbers and give
                // null as well. With five actors handle 6 is index 4, the last, and handle 7 gives
                // null.
                return a_handle - 2 < _game._world.actors.size() ? &_game._world.actors[a_handle - 2] : nullptr;
            }
            std::uint32_t FormID(Ref a_ref) const { return a_ref->formID; }
            std::uint8_t FormType(Ref a_ref) const { return a_ref->formType; }

        private:
            const FakeGame& _game;
        };

        class CandidateAnswers
        {
        public:
            CandidateAnswers(const FakeGame& a_game, Ref a_actor) : _game(a_game), _actor(a_actor) {}

            // The comma records the question and then answers false. This is the one answer of a
            // candidate that leaves a trace, so "test <name>" in the list shows which candidates
            // were tested and in what order.
            bool IsNull() const { return _game.asked.push_back(std::string("test ") + _actor->name), false; }
            std::uint32_t FormID() const { return _actor->formID; }
            std::uint8_t FormType() const { return _actor->formType; }
            // The player stands at the origin, so an actor's distance is the length of its
            // position: { 0, 10, 0 } is 10 away.
            float DistanceToPlayer() const { return Distance(_actor->position, kPlayer); }
            std::int32_t DialogueWithPlayer() const { return _actor->inDialogue ? 1 : 0; }
            // Race and teammate answers are the same for everyone, so what sets the candidates
            // apart is distance and dialogue.
            std::optional<std::uint32_t> RaceFormID() const { return kHumanRace; }
            bool HasKeyword(TargetKeyword a_keyword) const { return _actor->keywords.contains(a_keyword); }
            bool IsPlayerTeammate() const { return true; }

        private:
            const FakeGame& _game;
            Ref _actor;
        };

        bool IsContainerMenuOpen() const { return asked.push_back("menu"), _world.menuOpen; }
        bool IsTakeAllButtonVisible() const { return asked.push_back("take-all"), _world.takeAllVisible; }
        Registry HighActors() const { return Registry{ *this }; }
        RE::Position3 PlayerPosition() const { return kPlayer; }
        RE::Position3 PositionOf(Ref a_actor) const { return a_actor->position; }
        CandidateAnswers Candidate(Ref a_actor) const { return { *this, a_actor }; }
        Base BaseOf(Ref a_actor) const { return a_actor->base; }
        std::string Describe(Ref a_actor) const { return a_actor->name; }
        std::string DescribeBase(Base a_base) const { return a_base->name; }

        static constexpr RE::Position3 kPlayer{ 0, 0, 0 };
        // Mutable because the decision sees the game as const, while each recorded question has to
        // be added to the list.
        mutable std::vector<std::string> asked;

    private:
        const World& _world;
    };
    // Checked here, so a fake that lacks something the decision needs is reported at this line and
    // not deep inside the template.
    static_assert(MenuModelGame<FakeGame>);
    using Choice = MenuModelSwitch::Choice<const FakeActor*, const NpcBase*>;

    // The bases are told apart by their addresses; the names serve the log lines.
    const NpcBase kPlayerBase{ "player base" };
    const NpcBase kBaseA{ "base A" };
    const NpcBase kBaseB{ "base B" };

    struct SwitchCase : table_cases::Case
    {
        World world;
        bool switchModel;
        bool playerBase;            // false: the hook is given a null player base
        // An index into world.actors, not a handle: target 4 is the actor that handle 6 names.
        std::optional<int> target;  // the index of the actor selected, if any
        std::vector<std::string> asked;
        std::vector<std::string> lines;
    };

    const std::string kSkip = "info [IsTESNPC]   --->  skipping HighActor ";

    // Handles 2 to 6 name the five actors in order, and 0 and 1 are passed over without a lookup.
    // By distance they are the player at 1, near at 2, middle at 10, far at 20 and too far at 30,
    // an order unlike that of the list, so the sorting shows. The player is nearest and in
    // dialogue and is still left out, by form ID.
    World Crowd()
    {
        World world;
        world.handles = { 0, 1, 2, 3, 4, 5, 6 };
        world.actors = {
            { "far in dialogue", { 20, 0, 0 }, true, &kBaseA },
            { "the player", { 0, 1, 0 }, true, &kBaseB, RE::kPlayerRefFormID },
            { "near", { 2, 0, 0 }, false, &kBaseB },
            { "too far in dialogue", { 30, 0, 0 }, true, &kBaseB },
            { "middle in dialogue", { 0, 10, 0 }, true, &kBaseB },
        };
        return world;
    }

    // Works on its own copy, so each case starts from a fresh crowd. The change is a plain
    // function pointer, which a lambda without captures converts to.
    World With(World a_world, void (*a_change)(World&))
    {
        a_change(a_world);
        return a_world;
    }

    // The questions up to the end of collecting. All lookups come before the first test, since the
    // candidates have to be complete before they can be ordered by distance.
    const std::vector<std::string> kCollected{ "menu", "take-all", "lookup 2", "lookup 3", "lookup 4", "lookup 5",
        "lookup 6" };

    std::vector<std::string> Asked(std::initializer_list<std::string> a_more)
    {
        auto asked = kCollected;
        asked.insert(asked.end(), a_more);
        return asked;
    }

    class Switch : public testing::TestWithParam<SwitchCase>
    {
    protected:
        // The lines are global and would otherwise carry over from the case before.
        void SetUp() override { g_lines.clear(); }
    };

    TEST_P(Switch, DecidesAsksAndLogs)
    {
        const auto& c = GetParam();
        const FakeGame game{ c.world };
        const NpcBase* given = c.playerBase ? &kPlayerBase : nullptr;
        const Choice choice = MenuModelSwitch::ChooseMenuModel(
            game, given, c.switchModel, { false, false, false, kHumanRace }, PluginLog{ true });

        // On success the base handed back is the selected actor's own. On each exit it is the base
        // the hook was given, so the menu keeps its model; with a null player base all three parts
        // are null.
        const Choice expected = c.target
            ? Choice{ c.world.actors[*c.target].base, &c.world.actors[*c.target], c.world.actors[*c.target].base }
            : Choice{ given, nullptr, nullptr };
        EXPECT_EQ(choice, expected);
        // Compared whole, so a question too many or out of turn fails as surely as a missing one.
        // This is what holds the exits to their order: menu, switch, button, player base, then the
        // registry.
        EXPECT_EQ(game.asked, c.asked);
        EXPECT_EQ(g_lines, c.lines);
    }

    // In the first case near (2) is tested first and skipped with 5, not being in dialogue; middle
    // (10) passes, and far (20) is not tested although it is in dialogue too. In the second nobody
    // passes: far is turned away for dialogue with 5, while too far, who is in dialogue, gets 4 at
    // a distance of 30. A target without a base ends the search as well; far is not tried in its
    // place.
    INSTANTIATE_TEST_SUITE_P(Cases, Switch,
        testing::Values(
            SwitchCase{ "NearestInDialogueIsSelected", Crowd(), true, true, 4,
                Asked({ "test near", "test middle in dialogue" }),
                { kSkip + "near | InvalidDialogueTargetReason: 5",
                    "info [IsTESNPC]   --->  selecting HighActor middle in dialogue | InvalidDialogueTargetReason: 0",
                    "info [IsTESNPC] switching DialogueTarget model to PlayerDialogueTargetActorBase base B" } },
            SwitchCase{ "NobodyPassesEveryCandidateTested",
                With(Crowd(), [](World& w) { w.actors[0].inDialogue = w.actors[4].inDialogue = false; }), true, true,
                std::nullopt,
                Asked({ "test near", "test middle in dialogue", "test far in dialogue", "test too far in dialogue" }),
                { kSkip + "near | InvalidDialogueTargetReason: 5",
                    kSkip + "middle in dialogue | InvalidDialogueTargetReason: 5",
                    kSkip + "far in dialogue | InvalidDialogueTargetReason: 5",
                    kSkip + "too far in dialogue | InvalidDialogueTargetReason: 4",
                    "error [IsTESNPC] exiting | PlayerDialogueTarget is nullptr" } },
            SwitchCase{ "TargetWithoutBaseExits", With(Crowd(), [](World& w) { w.actors[4].base = nullptr; }), true,
                true, std::nullopt, Asked({ "test near", "test middle in dialogue" }),
                { kSkip + "near | InvalidDialogueTargetReason: 5",
                    "info [IsTESNPC]   --->  selecting HighActor middle in dialogue | InvalidDialogueTargetReason: 0",
                    "error [IsTESNPC] exiting | PlayerDialogueTargetActorBase is nullptr" } },
            SwitchCase{ "OnlyThePlayerAndOtherFormsInHighProcess",
                With(Crowd(),
                    [](World& w) {
                        // Handles 1 and 0 are passed over, 3 is the player, and 2 is an actor
                        // whose form type is changed to 0x3D. Both lookups happen, in registry
                        // order, but neither becomes a candidate, so nobody is tested.
                        w.handles = { 1, 3, 0 }, w.actors[0].formType = 0x3D, w.handles.push_back(2);
                    }),
                true, true, std::nullopt, { "menu", "take-all", "lookup 3", "lookup 2" },
                { "error [IsTESNPC] exiting | HighActors.size == 0" } },
            SwitchCase{ "MenuClosedAsksNothingMore", With(Crowd(), [](World& w) { w.menuOpen = false; }), true, true,
                std::nullopt, { "menu" }, { "error [IsTESNPC] exiting | IsMenuOpen" } },
            SwitchCase{ "SwitchOffDoesNotAskTheButton", Crowd(), false, true, std::nullopt, { "menu" },
                { "info [IsTESNPC] exiting | IsTakeAllButonVisible" } },
            SwitchCase{ "TakeAllButtonHidden", With(Crowd(), [](World& w) { w.takeAllVisible = false; }), true, true,
                std::nullopt, { "menu", "take-all" }, { "info [IsTESNPC] exiting | IsTakeAllButonVisible" } },
            SwitchCase{ "NullPlayerBase", Crowd(), true, false, std::nullopt, { "menu", "take-all" },
                { "error [IsTESNPC] exiting | thePlayerActorBase is nullptr" } }),
        table_cases::Named());

    TEST(Switch, LoggingOffWritesNothingAndDecidesTheSame)
    {
        // A plain TEST does not run the fixture's SetUp, so the lines are cleared here.
        g_lines.clear();
        const World world = Crowd();
        const FakeGame game{ world };
        const Choice choice = MenuModelSwitch::ChooseMenuModel(
            game, &kPlayerBase, true, { false, false, false, kHumanRace }, PluginLog{ false });
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(choice, (Choice{ &kBaseB, &world.actors[4], &kBaseB }));
        EXPECT_TRUE(g_lines.empty());
    }
}
