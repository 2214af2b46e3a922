// The state the game's threads share: the switches each reload publishes whole, and hook 1's
// selection for hooks 2 and 3. The race test is for the ThreadSanitizer build.

#include "MenuModelSelection.h"
#include "MenuModelSwitch.h"
#include "SettingsFile.h"
#include "table_cases.h"
#include "test_plugin_fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Guards g_lines: the race test writes lines from two threads at once, so both Keep and
    // TakeLines hold this lock for the whole of their access.
    std::mutex g_linesLock;
    std::vector<std::string> g_lines;

    // "<level> <text> @<file>": the file shows whose line it is at the source.
    void Keep(const char* a_level, const std::string& a_message, std::source_location a_loc)
    {
        const std::lock_guard guard(g_linesLock);
        // Only the file's name is kept, without its folder, so an expected line reads "...
        // @SettingsFile.cpp" wherever the source tree lies.
        g_lines.push_back(std::string(a_level) + " " + a_message + " @" +
            std::filesystem::path(a_loc.file_name()).filename().string());
    }

    std::vector<std::string> TakeLines()
    {
        const std::lock_guard guard(g_linesLock);
        // Taking and emptying happen under one lock, so a line written meanwhile falls into this
        // batch or the next and is never lost. A second call returns only what was written since
        // the first.
        return std::exchange(g_lines, {});
    }
}

// The plugin's log writer as this test program defines it: lines sent by the plugin code end in
// g_lines instead of a log. A level other than error is kept as "info".
void WritePluginLine(LogLevel a_level, const std::string& a_line, std::source_location a_loc)
{
    Keep(a_level == LogLevel::error ? "error" : "info", a_line, a_loc);
}

namespace
{
    constexpr std::uint32_t kHumanRace = 0x347D;
    // This file's name in the form Keep prints. Usable calls UsableSelection from here, so the
    // lines must end with this name and not with that of the file holding the shared code.
    const std::string kHere = std::filesystem::path(__FILE__).filename().string();

    // One human actor in dialogue within reach, no crew keyword, laid out as the game's (the
    // validity code reads them).
    struct Crew
    {
        FakeObject actor;
        FakeObject base;
        FakeObject playerBase;

        Crew()
        {
            // The number set here has to agree with the 0x2000 that Registry and Answers report,
            // since the code under test may learn of the actor by either way.
            actor.Set<std::uint32_t>(0x28, 0x2000);
            actor.Set(0x98, base.As<RE::TESForm>());
            base.Set<std::uint32_t>(0x28, 0x3000);
            playerBase.Set<std::uint32_t>(0x28, 0x7);
        }

        RE::Actor* Actor() { return actor.As<RE::Actor>(); }
        RE::TESNPC* Base() { return base.As<RE::TESNPC>(); }
        RE::TESNPC* PlayerBase() { return playerBase.As<RE::TESNPC>(); }
    };

    // The game with that one actor in high process; it only answers, so both threads may share it.
    class OneCrewGame
    {
    public:
        using Ref = RE::Actor*;
        using Base = RE::TESNPC*;

        // Keeps only a reference, so the Crew has to outlive the game; the tests declare it first.
        explicit OneCrewGame(Crew& a_crew) : _crew(a_crew) {}

        struct Registry
        {
            using Ref = RE::Actor*;
            RE::Actor* actor;

            // One entry with handle 2. Lookup ignores the handle and returns the actor, so a scan
            // of the registry finds exactly this candidate.
            std::uint32_t Count() const { return 1; }
            std::uint32_t HandleAt(std::uint32_t) const { return 2; }
            Ref Lookup(std::uint32_t) const { return actor; }
            std::uint32_t FormID(Ref) const { return 0x2000; }
            std::uint8_t FormType(Ref) const { return RE::TESForm::kActorFormType; }
        };

        struct Answers
        {
            bool IsNull() const { return false; }
            std::uint32_t FormID() const { return 0x2000; }
            std::uint8_t FormType() const { return RE::TESForm::kActorFormType; }
            // Agrees with the positions below: from { 0, 0, 0 } to { 3, 0, 0 } is a distance of 3.
            // Change them together, or the two ways to measure the reach will differ.
            float DistanceToPlayer() const { return 3.0f; }
            std::int32_t DialogueWithPlayer() const { return 1; }
            std::optional<std::uint32_t> RaceFormID() const { return kHumanRace; }
            // True for the human keyword alone. The rule for a crew keyword therefore refuses this
            // actor, which is what makes kStill end without a target while kSwitching accepts it.
            bool HasKeyword(TargetKeyword a_keyword) const { return a_keyword == TargetKeyword::kActorTypeHuman; }
            bool IsPlayerTeammate() const { return false; }
        };

        bool IsContainerMenuOpen() const { return true; }
        bool IsTakeAllButtonVisible() const { return true; }
        Registry HighActors() const { return { _crew.Actor() }; }
        RE::Position3 PlayerPosition() const { return { 0, 0, 0 }; }
        RE::Position3 PositionOf(Ref) const { return { 3, 0, 0 }; }
        Answers Candidate(Ref) const { return {}; }
        Base BaseOf(Ref) const { return _crew.Base(); }
        std::string Describe(Ref) const { return "Crew"; }
        std::string DescribeBase(Base) const { return "CrewBase"; }

    private:
        Crew& _crew;
    };
    // Fails the build, and not a test, when the fake no longer offers what MenuModelSwitch::SetUp
    // asks of a game.
    static_assert(MenuModelGame<OneCrewGame>);

    // Brevanth.ini as a fixed map of keys; the file exists.
    struct MapProfile
    {
        // Not owned: the map must outlive the profile, as the constants below do. The std::less<>
        // comparison lets find take a string_view without building a string.
        const std::map<std::string, std::string, std::less<>>* keys;

        bool Exists() const { return true; }
        // The section is ignored, so a key has one value in whatever section it is sought. A key
        // not in the map reads as empty text.
        std::string String(std::string_view, std::string_view a_key) const
        {
            const auto it = keys->find(a_key);
            return it != keys->end() ? it->second : std::string{};
        }
    };
    static_assert(SettingsProfile<MapProfile>);

    // Two files whose every mix is another combination: the first lets the crew member be the
    // target and logs, the second needs a crew keyword (so nobody is) and turns logging off.
    const std::map<std::string, std::string, std::less<>> kSwitching{ { "bLogging", "1" },
        { "bDialogueTargetMustHaveHumanRace", "1" }, { "bDialogueTargetMustHaveCrewKeyword", "0" },
        { "bDialogueTargetMustBePlayerTeammate", "0" }, { "bDynamicallySwitchMenuModel", "1" } };
    // bDynamicallySwitchMenuModel is 1 here too, so a set-up under this file keeps the player's
    // model because no target qualifies, not because switching is off.
    const std::map<std::string, std::string, std::less<>> kStill{ { "bLogging", "0" },
        { "bDialogueTargetMustHaveHumanRace", "0" }, { "bDialogueTargetMustHaveCrewKeyword", "1" },
        { "bDialogueTargetMustBePlayerTeammate", "1" }, { "bDynamicallySwitchMenuModel", "1" } };

    // Read by the same ReadSettings a reload uses, so the comparisons below cover every field.
    // These constants must stay below the two maps: within one file such objects are initialised
    // in the order they are written.
    const Settings kSwitchingValue = ReadSettings(MapProfile{ &kSwitching });
    const Settings kStillValue = ReadSettings(MapProfile{ &kStill });

    // The third value a reader may meet: the race test's set-ups can run before the first reload
    // has published anything.
    Settings AtLoad()
    {
        Settings atLoad = DefaultSettings();
        atLoad.bLogging = 1;
        return atLoad;
    }

    // The first entry is the line for a missing actor, the second the line for a missing
    // selection. Swapping them would compile and fail only in the Usable cases.
    constexpr SelectionUser kArmour{ LogCatalogue::kArmourActorMissing, LogCatalogue::kArmourModelInvalid };
    constexpr SelectionUser kFace{ LogCatalogue::kFaceActorMissing, LogCatalogue::kFaceModelInvalid };

    // Each test starts from the switches at load, no selection and no lines, and leaves them so.
    class State : public testing::Test
    {
    protected:
        void SetUp() override { Reset(); }
        void TearDown() override { Reset(); }

        static void Reset()
        {
            // Switches and selection are global and outlast a test, so both are put back. The
            // lines are dropped last, so one written by these steps would not reach the next test.
            AssignSettings(AtLoad());
            ClearMenuModelSelection();
            (void)TakeLines();
        }
    };

    TEST_F(State, AReloadPublishesTheFileWholeAndItsLinesFirst)
    {
        ReloadSettingsFrom(MapProfile{ &kStill });
        EXPECT_EQ(CurrentSettings(), kStillValue);
        EXPECT_FALSE(LoggingOn());
        const auto lines = TakeLines();
        ASSERT_FALSE(lines.empty());
        // Logging is on from SetUp and this file turns it off, yet the line is there: it has to be
        // written before the new switches are published.
        EXPECT_EQ(lines.back(), "info [ReloadSettings] logging has been turned off @SettingsFile.cpp");

        ReloadSettingsFrom(MapProfile{ &kSwitching });
        EXPECT_EQ(CurrentSettings(), kSwitchingValue);
        EXPECT_TRUE(LoggingOn());
        EXPECT_EQ(TakeLines().front(), "info [ReloadSettings] logging has been turned on @SettingsFile.cpp");
    }

    // Hook 1 whole: the selection it hands over replaces the one an earlier set-up left, also when
    // this set-up does not switch.
    TEST_F(State, TheSetUpHandsOverItsSelectionWhole)
    {
        Crew crew;
        const OneCrewGame game{ crew };
        struct Case
        {
            const char* name;
            const std::map<std::string, std::string, std::less<>>* file;
            MenuModelSelection handedOver;
            bool switched;
        };
        const Case cases[] = {
            { "switching", &kSwitching, { crew.Actor(), crew.Base() }, true },
            { "still", &kStill, { nullptr, nullptr }, false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            AssignSettings(ReadSettings(MapProfile{ c.file }));
            // An actor no set-up could choose, paired with the player's base. If SetUp left the
            // old selection standing, it would match neither expected pair.
            FakeObject stale;
            PublishMenuModelSelection({ stale.As<RE::Actor>(), crew.PlayerBase() });
            const RE::TESNPC* given = MenuModelSwitch::SetUp(game, crew.PlayerBase(), kHumanRace);
            // Without a target SetUp returns the base it was given; with one it returns the
            // target's base, which is also the second half of the selection it publishes.
            EXPECT_EQ(given, c.switched ? crew.Base() : crew.PlayerBase());
            EXPECT_EQ(ReadMenuModelSelection(), c.handedOver);
            // Also needed because stale ends with this round: no pointer to it may stay in the
            // shared selection.
            ClearMenuModelSelection();
            EXPECT_EQ(ReadMenuModelSelection(), (MenuModelSelection{ nullptr, nullptr }));
        }
    }

    // Hooks 2 and 3 share one beginning: their lines are their own, word for word as each hook
    // wrote them, at the hook's source location.
    struct UsableCase : table_cases::Case
    {
        // The values follow the case's name in this order. ArmourWithoutActor's false, true, true,
        // false mean no actor given, selection kept, logging on, result not usable.
        SelectionUser user;
        bool actorGiven;
        bool selectionKept;
        bool logging;
        bool usable;
        std::vector<std::string> lines;
    };

    // Not derived from State, so the test body itself sets the switches and the selection and
    // restores them at its end.
    class Usable : public testing::TestWithParam<UsableCase>
    {};

    TEST_P(Usable, SendsTheCallOnOrActsWithTheLinesOfTheHook)
    {
        const auto& c = GetParam();
        Crew crew;
        FakeObject menuActor;
        Settings settings = DefaultSettings();
        settings.bLogging = c.logging ? 1 : 0;
        AssignSettings(settings);
        PublishMenuModelSelection(
            c.selectionKept ? MenuModelSelection{ crew.Actor(), crew.Base() } : MenuModelSelection{ nullptr, nullptr });
        (void)TakeLines();

        // The log takes its switch from LoggingOn(), so the silent case goes through the published
        // settings and not through a flag passed by hand.
        const auto selection =
            UsableSelection(c.user, c.actorGiven ? menuActor.As<RE::Actor>() : nullptr, PluginLog{ LoggingOn() });
        EXPECT_EQ(selection.has_value(), c.usable);
        if (selection) {
            // menuActor is a different object from the crew member: the result must be the
            // published pair, not the actor handed in.
            EXPECT_EQ(*selection, (MenuModelSelection{ crew.Actor(), crew.Base() }));
        }
        auto expected = c.lines;
        for (auto& line : expected) {
            line += " @" + kHere;
        }
        EXPECT_EQ(TakeLines(), expected);

        // With logging back on this equals AtLoad(), the state the other tests start from.
        settings.bLogging = 1;
        AssignSettings(settings);
        ClearMenuModelSelection();
    }

    // A missing actor is an error line, a missing selection only an info line. The last case lacks
    // both and must still write nothing, as logging is off.
    INSTANTIATE_TEST_SUITE_P(State, Usable,
        testing::Values(UsableCase{ "ArmourWithoutActor", kArmour, false, true, true, false,
                            { "error [CopyEquippedArmors] exiting | thePlayerActor is nullptr" } },
            UsableCase{ "FaceWithoutActor", kFace, false, true, true, false,
                { "error [InitAnimations] exiting | theMenuActor is nullptr" } },
            UsableCase{ "ArmourWithoutSelection", kArmour, true, false, true, false,
                { "info [CopyEquippedArmors] exiting | MenuModel is invalid: 1" } },
            UsableCase{ "FaceWithoutSelection", kFace, true, false, true, false,
                { "info [InitAnimations] exiting | MenuModel is invalid: 1" } },
            UsableCase{ "ArmourWithSelection", kArmour, true, true, true, true, {} },
            UsableCase{ "FaceWithSelection", kFace, true, true, true, true, {} },
            UsableCase{ "LoggingOffWritesNothing", kArmour, false, false, false, false, {} }),
        table_cases::Named());

    // Reloads (each clearing the selection) on one thread against whole set-ups on another: every
    // value read is one that was published.
    TEST_F(State, ReloadsAgainstSetUpsOnTwoThreads)
    {
        Crew crew;
        FakeObject menuActor;
        const OneCrewGame game{ crew };
        // Must stay even: the last round is then 1999, an odd one, which loads kSwitching, and the
        // final check on CurrentSettings() relies on that.
        constexpr int kRounds = 2000;
        std::atomic<bool> started{ false };
        std::atomic<int> mixedSettings{ 0 };
        std::atomic<int> mixedSelections{ 0 };
        std::atomic<int> wrongBases{ 0 };

        std::thread loads([&] {
            // Holds the reloads back until the other thread is running; otherwise many rounds
            // could pass before the first set-up and the two would hardly overlap.
            while (!started.load()) {}
            for (int i = 0; i < kRounds; ++i) {
                ClearMenuModelSelection();
                ReloadSettingsFrom(MapProfile{ i % 2 == 0 ? &kStill : &kSwitching });
            }
        });
        std::thread setUps([&] {
            started.store(true);
            for (int i = 0; i < kRounds; ++i) {
                const Settings seen = CurrentSettings();
                if (seen != kSwitchingValue && seen != kStillValue && seen != AtLoad()) {
                    ++mixedSettings;
                }
                const RE::TESNPC* given = MenuModelSwitch::SetUp(game, crew.PlayerBase(), kHumanRace);
                // Either base is right, since a reload may come before or after SetUp reads the
                // switches. Only a third pointer is wrong.
                if (given != crew.Base() && given != crew.PlayerBase()) {
                    ++wrongBases;
                }
                for (const auto& user : { kFace, kArmour }) {
                    // The other thread may have cleared the selection since SetUp, so an empty
                    // result is no fault. Only a selection that is present and not the crew's pair
                    // counts.
                    if (const auto selection =
                            UsableSelection(user, menuActor.As<RE::Actor>(), PluginLog{ LoggingOn() });
                        selection && *selection != MenuModelSelection{ crew.Actor(), crew.Base() }) {
                        ++mixedSelections;
                    }
                }
                const auto selection = ReadMenuModelSelection();
                // Both pointers null or both set is a whole value. A target without its base, or
                // the reverse, would mean the pair was read halfway through a change.
                if ((selection.target == nullptr) != (selection.targetBase == nullptr)) {
                    ++mixedSelections;
                }
            }
        });
        // Both threads use locals of this test by reference, so they must end before the counters
        // are read and before the test returns.
        loads.join();
        setUps.join();

        EXPECT_EQ(mixedSettings.load(), 0);
        EXPECT_EQ(mixedSelections.load(), 0);
        EXPECT_EQ(wrongBases.load(), 0);
        EXPECT_EQ(CurrentSettings(), kSwitchingValue);  // the last reload's
        for (const auto& line : TakeLines()) {
            EXPECT_NE(line.find(" ["), std::string::npos) << line;  // every line written whole
        }
    }
}
