// The hooks' decisions: the dialogue-target test, the candidate filter and order, the menu model
// validity code, the face-keyword filter and the call-site target.

#include "CallSite.h"
#include "DialogueTarget.h"
#include "FaceArchetype.h"
#include "MenuModel.h"
#include "test_plugin_fakes.h"

#include <gmock/gmock.h>
#include "table_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace
{
    using testing::ElementsAre;
    using testing::UnorderedElementsAre;

    // The number a code is logged as.
    template <class Code>
    std::uint32_t Number(Code a_code)
    {
        // One cast serves the different code types, so the expectations can be written as plain
        // numbers such as 0 or 5.
        return static_cast<std::uint32_t>(a_code);
    }

    // An actor's answers, and the questions the test asked of it, in order.
    struct FakeActor
    {
        // The defaults describe an actor that passes the basic questions and the human rule but
        // holds no crew keyword, so a case changes just the field it is about.
        bool null = false;
        std::uint32_t formID = 0x1234;
        // 0x4B is the form type the tests below accept as an actor; the NotAnActor case swaps in
        // 0x3D and expects code 3.
        std::uint8_t formType = 0x4B;
        float distance = 3.0f;
        std::int32_t dialogue = 1;
        // An empty optional stands for an actor with no base object or race, which must fail the
        // human rule without the keyword being asked.
        std::optional<std::uint32_t> race = 0x347D;
        std::set<TargetKeyword> keywords{ TargetKeyword::kActorTypeHuman };
        bool teammate = true;
    };

    // Answers from a FakeActor while writing each question to a list the test owns. This makes the
    // order of questions, and where they stop, as testable as the resulting code. It holds
    // references to both, so they must outlive it.
    class ActorView
    {
    public:
        ActorView(const FakeActor& a_actor, std::vector<std::string>& a_asked) : _actor(a_actor), _asked(a_asked) {}

        // The comma operator runs Ask first and then yields the field, so the question is on the
        // list before the answer is returned. The getters below work the same way.
        bool IsNull() const { return Ask("null"), _actor.null; }
        std::uint32_t FormID() const { return Ask("formID"), _actor.formID; }
        std::uint8_t FormType() const { return Ask("formType"), _actor.formType; }
        float DistanceToPlayer() const { return Ask("distance"), _actor.distance; }
        std::int32_t DialogueWithPlayer() const { return Ask("dialogue"), _actor.dialogue; }
        std::optional<std::uint32_t> RaceFormID() const { return Ask("race"), _actor.race; }
        bool HasKeyword(TargetKeyword a_keyword) const
        {
            // Built once, on the first keyword question. A keyword that a rule may ask for needs
            // an entry here, because at() below throws for one that is absent.
            static const std::map<TargetKeyword, std::string> names{ { TargetKeyword::kActorTypeHuman, "human" },
                { TargetKeyword::kCrewElite, "elite" }, { TargetKeyword::kCrewCompanion, "companion" },
                { TargetKeyword::kCrewGeneric, "generic" },
                { TargetKeyword::kCrewGenericNoFlavorDialogue, "noFlavor" } };
            Ask("kw:" + names.at(a_keyword));
            return _actor.keywords.contains(a_keyword);
        }
        bool IsPlayerTeammate() const { return Ask("teammate"), _actor.teammate; }

    private:
        // This can be const, and so be called from the const getters, because it appends to a
        // vector held by reference and leaves the view's own members as they are.
        void Ask(std::string a_what) const { _asked.push_back(std::move(a_what)); }

        const FakeActor& _actor;
        std::vector<std::string>& _asked;
    };
    // Checks the view against the concept at compile time, so a changed requirement is reported
    // here.
    static_assert(DialogueCandidate<ActorView>);

    constexpr std::uint32_t kHumanRace = 0x347D;
    // The three flags switch on the human, crew and teammate rules in that order; the last value
    // is the race form ID the human rule compares with.
    constexpr DialogueTargetRules kDefaultRules{ true, false, false, kHumanRace };
    // With the rules off, just the five basic questions remain, which isolates the distance and
    // dialogue cases.
    constexpr DialogueTargetRules kNoRules{ false, false, false, kHumanRace };
    constexpr DialogueTargetRules kAllRules{ true, true, true, kHumanRace };

    // The base is initialised first, which is why each case starts with its name. An expected code
    // of 0 means the actor passed; 1 to 8 name the check that failed.
    struct ReasonCase : table_cases::Case
    {
        FakeActor actor;
        DialogueTargetRules rules;
        std::uint32_t expected;
        // Compared as a whole, so an extra, missing or reordered question fails the case even when
        // the code is right.
        std::vector<std::string> asked;
    };

    // Takes a plain function pointer, so a lambda passed here must capture nothing. The change is
    // applied to a fresh default actor, and cases cannot affect each other.
    FakeActor With(void (*a_change)(FakeActor&))
    {
        FakeActor actor;
        a_change(actor);
        return actor;
    }

    // Questions asked before any optional rule. A case that fails earlier lists a shorter run: a
    // wrong form type stops after "formType", a failed distance after "distance".
    const std::vector<std::string> kBasics{ "null", "formID", "formType", "distance", "dialogue" };

    std::vector<std::string> Basics(std::initializer_list<std::string> a_more)
    {
        // Works on a copy, so the shared list keeps its five entries for the other cases.
        auto asked = kBasics;
        asked.insert(asked.end(), a_more);
        return asked;
    }

    using Reason = testing::TestWithParam<ReasonCase>;

    TEST_P(Reason, CodeAndQuestionsAsked)
    {
        const auto& c = GetParam();
        std::vector<std::string> asked;
        // The view is a temporary that lives until the end of this statement, while the list it
        // fills is a local and can still be compared on the next line.
        EXPECT_EQ(Number(TestDialogueTarget(ActorView{ c.actor, asked }, c.rules)), c.expected);
        EXPECT_EQ(asked, c.asked);
    }

    // The distance cases fix both edges of the limit. 25.0 passes, and the next float above it,
    // about 25.000002, gives 4. NaN and both infinities give 4 too, though the lowest finite float
    // passes, so a bare "greater than 25" test would not do: it is false for NaN and for minus
    // infinity. The later cases show that the first failed rule decides: with all rules on, a
    // default actor who is no teammate gives 7 for crew, and "teammate" is not asked.
    INSTANTIATE_TEST_SUITE_P(Cases, Reason,
        testing::Values(ReasonCase{ "NullActor", With([](FakeActor& a) { a.null = true; }), kAllRules, 1, { "null" } },
            ReasonCase{
                "PlayerReference", With([](FakeActor& a) { a.formID = 0x14; }), kAllRules, 2, { "null", "formID" } },
            ReasonCase{ "NotAnActor", With([](FakeActor& a) { a.formType = 0x3D; }), kAllRules, 3,
                { "null", "formID", "formType" } },
            ReasonCase{
                "ExactlyTwentyFivePasses", With([](FakeActor& a) { a.distance = 25.0f; }), kNoRules, 0, kBasics },
            ReasonCase{ "JustOverTwentyFiveFails",
                With([](FakeActor& a) { a.distance = std::nextafter(25.0f, 26.0f); }), kNoRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "TwentyFiveAndAHalfFails", With([](FakeActor& a) { a.distance = 25.5f; }), kAllRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "NaNDistanceFails",
                With([](FakeActor& a) { a.distance = std::numeric_limits<float>::quiet_NaN(); }), kNoRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "NegativeNaNDistanceFails",
                With([](FakeActor& a) { a.distance = -std::numeric_limits<float>::quiet_NaN(); }), kNoRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "InfiniteDistanceFails",
                With([](FakeActor& a) { a.distance = std::numeric_limits<float>::infinity(); }), kNoRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "MinusInfiniteDistanceFails",
                With([](FakeActor& a) { a.distance = -std::numeric_limits<float>::infinity(); }), kNoRules, 4,
                { "null", "formID", "formType", "distance" } },
            ReasonCase{ "MostNegativeFiniteDistancePasses",
                With([](FakeActor& a) { a.distance = -std::numeric_limits<float>::max(); }), kNoRules, 0, kBasics },
            ReasonCase{ "NotInDialogue", With([](FakeActor& a) { a.dialogue = 0; }), kAllRules, 5, kBasics },
            ReasonCase{ "BadDialogueArgument", With([](FakeActor& a) { a.dialogue = -1; }), kAllRules, 5, kBasics },
            ReasonCase{
                "DialogueAnswerTwoIsNotOne", With([](FakeActor& a) { a.dialogue = 2; }), kAllRules, 5, kBasics },
            ReasonCase{ "HumanPasses", FakeActor{}, kDefaultRules, 0, Basics({ "race", "kw:human" }) },
            ReasonCase{
                "NoBaseOrRace", With([](FakeActor& a) { a.race.reset(); }), kDefaultRules, 6, Basics({ "race" }) },
            ReasonCase{
                "OtherRace", With([](FakeActor& a) { a.race = 0x1234; }), kDefaultRules, 6, Basics({ "race" }) },
            ReasonCase{ "HumanRaceWithoutHumanKeyword", With([](FakeActor& a) { a.keywords.clear(); }), kDefaultRules,
                6, Basics({ "race", "kw:human" }) },
            ReasonCase{ "NonHumanWithRuleOff", With([](FakeActor& a) { a.race = 0x1234, a.keywords.clear(); }),
                kNoRules, 0, kBasics },
            ReasonCase{ "NoCrewKeywordAsksAllFourInOrder", FakeActor{},
                DialogueTargetRules{ false, true, false, kHumanRace }, 7,
                Basics({ "kw:elite", "kw:companion", "kw:generic", "kw:noFlavor" }) },
            ReasonCase{ "CrewStopsAtFirstKeywordHeld", With([](FakeActor& a) {
                           // Holds the second and third crew keywords. "elite" is asked and not
                           // held, "companion" is held and settles the rule, so "generic" must not
                           // appear in the list.
                           a.keywords = { TargetKeyword::kCrewCompanion, TargetKeyword::kCrewGeneric };
                       }),
                DialogueTargetRules{ false, true, false, kHumanRace }, 0, Basics({ "kw:elite", "kw:companion" }) },
            ReasonCase{ "LastCrewKeywordCounts",
                With([](FakeActor& a) { a.keywords = { TargetKeyword::kCrewGenericNoFlavorDialogue }; }),
                DialogueTargetRules{ false, true, false, kHumanRace }, 0,
                Basics({ "kw:elite", "kw:companion", "kw:generic", "kw:noFlavor" }) },
            ReasonCase{ "NotTeammate", With([](FakeActor& a) { a.teammate = false; }),
                DialogueTargetRules{ false, false, true, kHumanRace }, 8, Basics({ "teammate" }) },
            ReasonCase{ "HumanFailureStopsBeforeCrewAndTeammate",
                With([](FakeActor& a) { a.race = 1, a.teammate = false; }), kAllRules, 6, Basics({ "race" }) },
            ReasonCase{ "CrewFailureStopsBeforeTeammate", With([](FakeActor& a) { a.teammate = false; }), kAllRules, 7,
                Basics({ "race", "kw:human", "kw:elite", "kw:companion", "kw:generic", "kw:noFlavor" }) },
            ReasonCase{ "AllRulesPass", With([](FakeActor& a) { a.keywords.insert(TargetKeyword::kCrewElite); }),
                kAllRules, 0, Basics({ "race", "kw:human", "kw:elite", "teammate" }) }),
        table_cases::Named());

    // Candidate collection over a fake process registry.
    struct FakeRef
    {
        std::uint32_t formID;
        std::uint8_t formType;
    };

    // Stands in for the registry with a list of handles and a map from handle to reference. A
    // handle may be in the list without being in the map, which models one that no longer
    // resolves.
    class RegistryView
    {
    public:
        using Ref = const FakeRef*;

        // a_shrinks: each look-up drops the last handle, as an actor leaving high process mid-walk.
        RegistryView(
            std::vector<std::uint32_t> a_handles, std::map<std::uint32_t, FakeRef>& a_refs, bool a_shrinks = false) :
            _handles(std::move(a_handles)), _refs(a_refs), _shrinks(a_shrinks)
        {}

        // Reports the present size, so it falls as look-ups drop handles from a shrinking
        // registry.
        std::uint32_t Count() const { return static_cast<std::uint32_t>(_handles.size()); }
        // at() throws on an index past the end, which turns a walk based on an outdated count into
        // a test failure instead of an invalid read.
        std::uint32_t HandleAt(std::uint32_t a_index) const { return _handles.at(a_index); }
        const FakeRef* Lookup(std::uint32_t a_handle) const
        {
            // Recorded before the search, so handles that resolve to nothing are counted as looked
            // up as well.
            lookedUp.push_back(a_handle);
            if (_shrinks) {
                // Drops the last handle in the list, whichever handle was asked for.
                _handles.pop_back();
            }
            const auto it = _refs.find(a_handle);
            // The pointer is into the map's own node, so it stays valid while the entry exists and
            // tests can compare it by address.
            return it != _refs.end() ? &it->second : nullptr;
        }
        std::uint32_t FormID(const FakeRef* a_ref) const { return a_ref->formID; }
        std::uint8_t FormType(const FakeRef* a_ref) const { return a_ref->formType; }

        mutable std::vector<std::uint32_t> lookedUp;

    private:
        // Mutable, like the record above, because Lookup is const yet has to shrink the list.
        mutable std::vector<std::uint32_t> _handles;
        std::map<std::uint32_t, FakeRef>& _refs;
        bool _shrinks;
    };
    static_assert(HighActorRegistry<RegistryView>);

    TEST(HighActors, KeepsActorsOtherThanThePlayerInRegistryOrder)
    {
        std::map<std::uint32_t, FakeRef> refs{
            { 2, { 0x14, 0x4B } },   // the player's own reference
            { 3, { 0x100, 0x4B } },  // an actor
            { 4, { 0x101, 0x3D } },  // not an actor reference
            { 6, { 0x102, 0x4B } },  // an actor
            { 0xFFFFFFFF, { 0x103, 0x4B } },
        };
        // Traced in order: 0 and 1 are skipped, 3 is kept, 2 is the player, 5 has no entry, 4 has
        // the wrong form type, 6 is kept, and 0xFFFFFFFF is kept as an ordinary handle. The 1 and
        // 0 placed later show that the skip does not depend on position.
        const RegistryView registry{ { 0, 1, 3, 2, 5, 4, 1, 6, 0, 0xFFFFFFFF }, refs };
        std::vector<const FakeRef*> candidates;
        CollectHighActors(registry, [&](const FakeRef* a_ref) { candidates.push_back(a_ref); });

        // The keys already exist, so operator[] inserts nothing and gives the same nodes Lookup
        // returned; the match is by address.
        EXPECT_THAT(candidates, ElementsAre(&refs[3], &refs[6], &refs[0xFFFFFFFF]));
        EXPECT_THAT(registry.lookedUp, ElementsAre(3, 2, 5, 4, 6, 0xFFFFFFFF)) << "handles 0 and 1 are never looked up";
    }

    TEST(HighActors, TheCountIsReadBeforeEveryStep)
    {
        // Each look-up shrinks the list: read once, the count would lead past its end.
        std::map<std::uint32_t, FakeRef> refs{ { 3, { 0x100, 0x4B } }, { 6, { 0x102, 0x4B } } };
        // At index 0 the count is 4, and looking up 3 drops 8. At index 1 the count is 3, and
        // looking up 6 drops 7. At index 2 the count is 2 and the walk ends. A count kept at 4
        // would ask for index 2 of a two-item list.
        const RegistryView registry{ { 3, 6, 7, 8 }, refs, true };
        std::vector<const FakeRef*> candidates;
        CollectHighActors(registry, [&](const FakeRef* a_ref) { candidates.push_back(a_ref); });

        EXPECT_THAT(candidates, ElementsAre(&refs[3], &refs[6]));
        EXPECT_THAT(registry.lookedUp, ElementsAre(3, 6));
    }

    TEST(HighActors, PlayerAloneGivesNoCandidates)
    {
        std::map<std::uint32_t, FakeRef> refs{ { 2, { 0x14, 0x4B } } };
        const RegistryView registry{ { 2 }, refs };
        std::vector<const FakeRef*> candidates;
        CollectHighActors(registry, [&](const FakeRef* a_ref) { candidates.push_back(a_ref); });
        EXPECT_TRUE(candidates.empty());
    }

    // Candidate order.
    struct Placed
    {
        // Not owned: the text has to outlive the Placed that points to it.
        const char* name;
        RE::Position3 position;
    };

    // Runs the keying and sorting steps together and returns names, so tests can state an order
    // without handling pointers. The names are copied to strings because the sorted entries point
    // into a_placed, which ends with this call.
    std::vector<std::string> Ordered(std::vector<Placed> a_placed, RE::Position3 a_player)
    {
        std::vector<KeyedCandidate<const Placed*>> refs;
        for (const auto& placed : a_placed) {
            // The loop variable must stay a reference: with a copy, the stored address would be
            // that of a temporary gone after each pass.
            refs.push_back(Keyed(&placed, placed.position, a_player));
        }
        OrderByDistance(refs);
        std::vector<std::string> names;
        for (const auto& [key, ref] : refs) {
            names.emplace_back(ref->name);
        }
        return names;
    }

    TEST(CandidateOrder, NearestFirst)
    {
        EXPECT_THAT(
            Ordered({ { "far", { 10, 0, 0 } }, { "near", { 3, 0, 0 } } }, { 0, 0, 0 }), ElementsAre("near", "far"));
        // The player is away from the origin, so raw coordinates would give a wrong order. The
        // offsets have lengths 1, 2, 5, 7 and 17, the last from the root of 1 + 144 + 144.
        EXPECT_THAT(Ordered({ { "d13", { 101, 212, -12 } }, { "d5", { 103, 204, 0 } }, { "d1", { 100, 200, 1 } },
                                { "d7", { 100, 193, 0 } }, { "d2", { 98, 200, 0 } } },
                        { 100, 200, 0 }),
            ElementsAre("d1", "d2", "d5", "d7", "d13"));
    }

    TEST(CandidateOrder, EqualDistancesComeInAnyOrder)
    {
        const auto names = Ordered(
            { { "a", { 5, 0, 0 } }, { "b", { 0, -5, 0 } }, { "c", { 0, 0, 1 } }, { "d", { 3, 4, 0 } } }, { 0, 0, 0 });
        // ASSERT ends the test on a wrong size, before front() and begin() + 1 are used on a list
        // that may be empty.
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(names.front(), "c");
        // a, b and d are all 5 away, and std::sort promises no order for equal keys, so just their
        // presence is checked.
        EXPECT_THAT(std::vector(names.begin() + 1, names.end()), UnorderedElementsAre("a", "b", "d"));
    }

    TEST(CandidateOrder, NonFiniteDistancesComeAfterEveryFiniteOne)
    {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        // NaN positions give NaN distances, an infinite coordinate an infinite one.
        const auto names =
            Ordered({ { "nan", { kNaN, 0, 0 } }, { "d10", { 10, 0, 0 } }, { "inf", { kInf, 0, 0 } },
                        { "d1", { 1, 0, 0 } }, { "minusInf", { 0, -kInf, 0 } }, { "d3e38", { 3e38f, 0, 0 } },
                        { "d5", { 0, 5, 0 } }, { "nanZ", { 0, 0, kNaN } } },
                { 0, 0, 0 });
        ASSERT_EQ(names.size(), 8u);
        // 3e38 squared overflows to infinity: that distance is not finite either.
        EXPECT_THAT(std::vector(names.begin(), names.begin() + 3), ElementsAre("d1", "d5", "d10"));
        // The order among these five is left open; the rule is that none of them comes before a
        // finite distance.
        EXPECT_THAT(std::vector(names.begin() + 3, names.end()),
            UnorderedElementsAre("nan", "inf", "minusInf", "d3e38", "nanZ"));
    }

    // Many candidates, most of them NaN: the sort's order stays strict and weak (a NaN compared
    // with "<" would break it, and std::sort may then run outside the range).
    TEST(CandidateOrder, ManyNaNsKeepTheSortWithinItsRange)
    {
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        std::vector<Placed> placed;
        // Sized before the loop because the c_str() pointers refer to these strings. Growing the
        // vector could move the strings and leave earlier pointers dangling.
        std::vector<std::string> names(200);
        for (int i = 0; i < 200; ++i) {
            names[i] = std::to_string(i);
            // Multiples of 3 from 0 to 198 get a finite distance of 200 - i, which makes 67 finite
            // and 133 NaN entries. Larger numbers are nearer: 198 is 2 away and 0 is 200 away.
            placed.push_back({ names[i].c_str(),
                i % 3 == 0 ? RE::Position3{ static_cast<float>(200 - i), 0, 0 } : RE::Position3{ kNaN, 0, 0 } });
        }
        const auto ordered = Ordered(placed, { 0, 0, 0 });
        ASSERT_EQ(ordered.size(), 200u);
        std::vector<std::string> finite(ordered.begin(), ordered.begin() + 67);
        for (std::size_t i = 0; i < finite.size(); ++i) {
            // The first finite name is 198 and each next one is 3 lower, down to 198 - 3 * 66 = 0,
            // the reverse of the order they were added in.
            EXPECT_EQ(finite[i], std::to_string(198 - 3 * i));
        }
    }

    TEST(CandidateOrder, NearerThanIsAStrictWeakOrder)
    {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
        // Negative values cannot come from a straight-line distance, but the comparison takes any
        // float, so the order must hold for them as well.
        const float values[] = { -kInf, -1.0f, 0.0f, 25.0f, 3e38f, kInf, kNaN, -kNaN };
        for (const float a : values) {
            EXPECT_FALSE(NearerThan(a, a)) << a;  // irreflexive
            for (const float b : values) {
                EXPECT_FALSE(NearerThan(a, b) && NearerThan(b, a)) << a << " " << b;  // asymmetric
                // Neither value is nearer, so the sort treats the two as equal. Such pairs have to
                // form consistent groups, which the inner loop checks.
                const bool incomparable = !NearerThan(a, b) && !NearerThan(b, a);
                for (const float c : values) {
                    if (NearerThan(a, b) && NearerThan(b, c)) {
                        EXPECT_TRUE(NearerThan(a, c)) << a << " " << b << " " << c;  // transitive
                    }
                    // This is the condition a plain "<" breaks with NaN: -1 and NaN would be
                    // incomparable, NaN and 25 as well, yet -1 is less than 25.
                    if (incomparable && !NearerThan(b, c) && !NearerThan(c, b)) {
                        EXPECT_TRUE(!NearerThan(a, c) && !NearerThan(c, a))
                            << a << " " << b << " " << c;  // incomparability transitive
                    }
                }
            }
        }
        EXPECT_TRUE(NearerThan(3e38f, kInf));
        // A plain "<" gives false both ways round here; ranking finite values ahead of NaN is what
        // makes this one true.
        EXPECT_TRUE(NearerThan(25.0f, kNaN));
        EXPECT_FALSE(NearerThan(kNaN, 25.0f));
    }

    TEST(CandidateOrder, DistanceIsStraightLine)
    {
        // The squares 9 + 16 + 144 add up to 169, whose root is exactly 13 in float, so exact
        // equality can be used.
        EXPECT_EQ(Distance({ 3, 4, 12 }, { 0, 0, 0 }), 13.0f);
        // The same length with the offset's signs reversed shows that direction does not matter.
        EXPECT_EQ(Distance({ 0, 0, 0 }, { -3, -4, -12 }), 13.0f);
        EXPECT_EQ(Distance({ -1, -2, -3 }, { -1, -2, -3 }), 0.0f);
    }

    // Menu model validity code over objects laid out as the game lays them out.
    struct Selection
    {
        // Three separate objects, so a test can tell comparing form IDs from comparing addresses.
        FakeObject target;
        FakeObject targetBase;  // the target's base object
        FakeObject storedBase;  // the base the selection kept

        Selection()
        {
            // 0x28 is where these tests place an object's form ID; 0x98 in the target is where
            // they place the pointer to its base object.
            target.Set<std::uint32_t>(0x28, 0x2000);
            // The target keeps a pointer to this Selection's own targetBase, so a copied Selection
            // would still refer to the base in the first one.
            target.Set(0x98, targetBase.As<RE::TESForm>());
            targetBase.Set<std::uint32_t>(0x28, 0x3000);
            // Equal to the ID of targetBase, so a fresh Selection counts as valid although the two
            // bases are different objects.
            storedBase.Set<std::uint32_t>(0x28, 0x3000);
        }
    };

    TEST(MenuModelValidity, CodesInOrder)
    {
        Selection s;
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), s.storedBase.As<RE::TESNPC>())), 0u)
            << "same form ID, other object";
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), s.targetBase.As<RE::TESNPC>())), 0u);
        // With both pointers null the result is 1, not 2, so the stored base is checked before the
        // target.
        EXPECT_EQ(Number(MenuModelValidityCode(nullptr, nullptr)), 1u);
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), nullptr)), 1u);
        EXPECT_EQ(Number(MenuModelValidityCode(nullptr, s.storedBase.As<RE::TESNPC>())), 2u);

        // From here on the changes build up: each step adds another fault without undoing the
        // last, and the new code has to win over the old one.
        s.storedBase.Set<std::uint32_t>(0x28, 0x3001);
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), s.storedBase.As<RE::TESNPC>())), 5u);

        // The type is spelled out because nullptr alone would not deduce a TESForm pointer. The
        // stored ID still differs, so getting 4 shows that a missing base is found before IDs are
        // compared.
        s.target.Set<RE::TESForm*>(0x98, nullptr);
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), s.storedBase.As<RE::TESNPC>())), 4u);

        // 0x14 is the player's form ID, as in the target tests above. The base is still null, so
        // getting 3 puts the player check ahead of 4.
        s.target.Set<std::uint32_t>(0x28, 0x14);
        EXPECT_EQ(Number(MenuModelValidityCode(s.target.As<RE::Actor>(), s.storedBase.As<RE::TESNPC>())), 3u);
    }

    TEST(FaceArchetype, AnimFaceAnywhereCaseSensitive)
    {
        struct Case
        {
            const char* editorID;
            bool matches;
        };
        // The near misses fix the rule: wrong case, one letter short, or a space inside does not
        // match, while text before or after the word does no harm. An empty or null ID is a plain
        // "no".
        const Case cases[] = {
            { "AnimFaceArchetypeHappy", true },
            { "AnimFaceArchetypeNeutral", true },
            { "NPC_AnimFace_Custom", true },
            { "AnimFace", true },
            { "animfacearchetypehappy", false },
            { "ANIMFACE", false },
            { "AnimFac", false },
            { "Anim Face", false },
            { "", false },
            { nullptr, false },
        };
        for (const auto& c : cases) {
            // Printing "(null)" keeps a failure on the null case distinct from one on the empty
            // string.
            EXPECT_EQ(IsFaceArchetypeEditorID(c.editorID), c.matches) << (c.editorID ? c.editorID : "(null)");
        }
    }

    TEST(CallSite, TargetIsSitePlusFivePlusSignedDisplacement)
    {
        // Holds two x86 near calls, opcode E8 followed by a four-byte little-endian displacement.
        // The one at offset 1 carries 0x10, the one at offset 7 carries 0xFFFFFFF0, which is -16
        // when read as signed.
        alignas(8) std::uint8_t code[16] = { 0x90, 0xE8, 0x10, 0x00, 0x00, 0x00, 0x90, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF };
        const auto base = reinterpret_cast<std::uintptr_t>(code);
        // The displacement counts from the end of the five-byte instruction, so this target is
        // base + 22.
        EXPECT_EQ(CallTarget(base + 1), base + 1 + 5 + 0x10);
        // 7 + 5 - 16 gives base - 4, a target before the call. Without sign extension the result
        // would be 2^32 too high in a 64-bit address. The address is just computed, not read or
        // called.
        EXPECT_EQ(CallTarget(base + 7), base + 7 + 5 - 0x10);
    }
}
