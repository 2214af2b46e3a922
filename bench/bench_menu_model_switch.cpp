// Hook 1's decision (MenuModelSwitch::ChooseMenuModel) over arrays, against a floor: one pass with
// no allocation or sort that keeps the nearest actor passing the same test.
//
//   Decision/N/K   the decision with N actors in high process
//   Floor/N/K      the floor over the same actors
//
// K = 0: nobody in dialogue, everyone within reach, so every candidate is tested (the worst case);
// K = 1: the nearest actor is a crew member in dialogue, chosen first. Both must choose the same
// actor before timing. The rules are the hooks' benchmark's: human race and a crew keyword.

#include "MenuModelSwitch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The benchmark runs with its log shut.
void WritePluginLine(LogLevel, const std::string&, std::source_location) {}

namespace
{
    constexpr std::uint32_t kHumanRace = 0x347D;
    constexpr DialogueTargetRules kRules{ true, true, false, kHumanRace };
    constexpr PluginLog kQuiet{ false };
    constexpr RE::Position3 kPlayer{ 10.0f, -4.0f, 0.5f };

    // The result is cut to eight bits, so only enumerators 0 to 7 give a usable mask. A larger one
    // would shift its bit out and yield 0, which no actor could ever match.
    constexpr std::uint8_t Bit(TargetKeyword a_keyword)
    {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(a_keyword));
    }
    constexpr std::uint8_t kHuman = Bit(TargetKeyword::kActorTypeHuman);
    constexpr std::uint8_t kCrewAny = Bit(TargetKeyword::kCrewElite) | Bit(TargetKeyword::kCrewCompanion) |
        Bit(TargetKeyword::kCrewGeneric) | Bit(TargetKeyword::kCrewGenericNoFlavorDialogue);

    // One array per answer; actor i has the handle i + 2.
    struct Crowd
    {
        // The eight arrays run in parallel: index i describes the same actor in each of them, so
        // they must grow together. Handles start at 2 because Floor rejects handles 0 and 1.
        std::vector<std::uint32_t> handles;
        std::vector<std::uint32_t> formIDs;
        std::vector<std::uint8_t> formTypes;
        std::vector<RE::Position3> positions;
        std::vector<std::uint8_t> inDialogue;
        std::vector<std::uint32_t> races;
        std::vector<std::uint8_t> keywords;
        std::vector<std::uint32_t> baseIDs;

        // The seed is the count alone, so Decision and Floor time the same crowd for the same
        // arguments. The second argument draws no random numbers, so K = 0 and K = 1 also share
        // their positions.
        Crowd(std::size_t a_count, bool a_nearestTalks)
        {
            std::mt19937 random(static_cast<std::uint32_t>(a_count));
            // Only x and y vary, so the farthest corner is sqrt(14 * 14 + 14 * 14), about 19.8
            // units away.
            std::uniform_real_distribution<float> offset(-14.0f, 14.0f);  // every actor within 25 units
            for (std::size_t i = 0; i < a_count; ++i) {
                handles.push_back(static_cast<std::uint32_t>(i + 2));
                // References take odd form IDs and bases even ones: actor 0 has 0x10001 and
                // 0x10000, actor 1 has 0x10003 and 0x10002. No reference shares an ID with a base.
                formIDs.push_back(static_cast<std::uint32_t>(0x10001 + 2 * i));
                formTypes.push_back(RE::TESForm::kActorFormType);
                positions.push_back({ kPlayer.x + offset(random), kPlayer.y + offset(random), kPlayer.z });
                inDialogue.push_back(0);
                races.push_back(kHumanRace);
                keywords.push_back(kHuman);
                baseIDs.push_back(static_cast<std::uint32_t>(0x10000 + 2 * i));
            }
            if (a_nearestTalks) {
                // The index from min_element is used unchecked, so the crowd needs at least one
                // actor here. On a tie the first of the nearest is taken, as in Floor.
                const auto nearest = std::min_element(positions.begin(), positions.end(),
                                         [](const auto& a_left, const auto& a_right) {
                                             return Distance(a_left, kPlayer) < Distance(a_right, kPlayer);
                                         }) -
                    positions.begin();
                inDialogue[nearest] = 1;
                // The crew bit is added to the human bit rather than replacing it, since Floor
                // demands both.
                keywords[nearest] |= Bit(TargetKeyword::kCrewGeneric);
            }
        }
    };

    // A reference is a pointer into formIDs, a base into baseIDs.
    class ArrayGame
    {
    public:
        using Ref = const std::uint32_t*;
        using Base = const std::uint32_t*;

        // Only a reference is kept, here and in Registry and Answers, so the crowd must outlive
        // the game and whatever it hands out. The crowd's vectors must not grow meanwhile, or the
        // pointers used as references would dangle.
        explicit ArrayGame(const Crowd& a_crowd) : _crowd(a_crowd) {}

        class Registry
        {
        public:
            using Ref = const std::uint32_t*;

            explicit Registry(const Crowd& a_crowd) : _crowd(a_crowd) {}

            std::uint32_t Count() const { return static_cast<std::uint32_t>(_crowd.handles.size()); }
            std::uint32_t HandleAt(std::uint32_t a_index) const { return _crowd.handles[a_index]; }
            // Undoes the handle numbering: handle 2 gives the first element. There is no range
            // check, so the handle has to be one that HandleAt returned.
            Ref Lookup(std::uint32_t a_handle) const { return &_crowd.formIDs[a_handle - 2]; }
            std::uint32_t FormID(Ref a_ref) const { return *a_ref; }
            // The pointer's distance from the start of formIDs is the actor's index, which then
            // selects the entry in the parallel array. ArrayGame::Index works the same way.
            std::uint8_t FormType(Ref a_ref) const { return _crowd.formTypes[a_ref - _crowd.formIDs.data()]; }

        private:
            const Crowd& _crowd;
        };

        class Answers
        {
        public:
            // Only the index is stored. Each answer reads its array, or computes the distance,
            // when it is asked for, so a question that is never asked costs nothing.
            Answers(const Crowd& a_crowd, std::size_t a_index) : _crowd(a_crowd), _i(a_index) {}

            bool IsNull() const { return false; }
            std::uint32_t FormID() const { return _crowd.formIDs[_i]; }
            std::uint8_t FormType() const { return _crowd.formTypes[_i]; }
            float DistanceToPlayer() const { return Distance(_crowd.positions[_i], kPlayer); }
            std::int32_t DialogueWithPlayer() const { return _crowd.inDialogue[_i]; }
            std::optional<std::uint32_t> RaceFormID() const { return _crowd.races[_i]; }
            bool HasKeyword(TargetKeyword a_keyword) const { return (_crowd.keywords[_i] & Bit(a_keyword)) != 0; }
            bool IsPlayerTeammate() const { return false; }

        private:
            const Crowd& _crowd;
            std::size_t _i;
        };

        bool IsContainerMenuOpen() const { return true; }
        bool IsTakeAllButtonVisible() const { return true; }
        Registry HighActors() const { return Registry{ _crowd }; }
        RE::Position3 PlayerPosition() const { return kPlayer; }
        RE::Position3 PositionOf(Ref a_ref) const { return _crowd.positions[Index(a_ref)]; }
        Answers Candidate(Ref a_ref) const { return { _crowd, Index(a_ref) }; }
        // Points into baseIDs, so two actors never share a base here, and no base pointer can
        // equal the address of kPlayerBase.
        Base BaseOf(Ref a_ref) const { return &_crowd.baseIDs[Index(a_ref)]; }
        std::string Describe(Ref) const { return {}; }
        std::string DescribeBase(Base) const { return {}; }

    private:
        std::size_t Index(Ref a_ref) const { return static_cast<std::size_t>(a_ref - _crowd.formIDs.data()); }

        const Crowd& _crowd;
    };
    // A missing or mistyped member is reported here, at the adapter, instead of deep inside the
    // template that uses it.
    static_assert(MenuModelGame<ArrayGame>);

    // Stands apart from the crowd in address and in value, as the crowd's base IDs start at
    // 0x10000. No actor can be taken for the player by its base.
    const std::uint32_t kPlayerBase = 7;

    // Returns a pointer into the crowd's formIDs, or null when no actor passes. With K = 0 nobody
    // is in dialogue, so the result is null after every actor has been looked at.
    const std::uint32_t* Floor(const Crowd& a_crowd)
    {
        const std::uint32_t* chosen = nullptr;
        float nearest = kMaxDialogueTargetDistance;
        for (std::size_t i = 0; i < a_crowd.handles.size(); ++i) {
            // For a handle of 0 or 1 this subtraction wraps to a huge index. The handle test must
            // therefore stay first in the condition below, where it stops the evaluation before
            // anything is indexed.
            const std::size_t at = a_crowd.handles[i] - 2;
            if (a_crowd.handles[i] <= 1 || a_crowd.formIDs[at] == RE::kPlayerRefFormID ||
                a_crowd.formTypes[at] != RE::TESForm::kActorFormType || a_crowd.inDialogue[at] != 1 ||
                a_crowd.races[at] != kHumanRace || (a_crowd.keywords[at] & kHuman) == 0 ||
                (a_crowd.keywords[at] & kCrewAny) == 0) {
                continue;
            }
            const float distance = Distance(a_crowd.positions[at], kPlayer);
            // The limit itself is within reach: an actor at exactly that distance is not nearer
            // than the starting value, so the second half admits it while nothing is chosen. Among
            // equally distant actors the first one stays.
            if (distance < nearest || (distance == nearest && !chosen)) {
                nearest = distance;
                chosen = &a_crowd.formIDs[at];
            }
        }
        return chosen;
    }

    const std::uint32_t* Decide(const ArrayGame& a_game)
    {
        return MenuModelSwitch::ChooseMenuModel(a_game, &kPlayerBase, true, kRules, kQuiet).target;
    }

    // Both must choose the same actor, or the comparison says nothing.
    bool SameChoice(benchmark::State& a_state, const Crowd& a_crowd)
    {
        // The game is built over the same crowd that Floor reads, so both results point into one
        // formIDs array and can be compared by address. Two null results also count as agreement.
        const ArrayGame game(a_crowd);
        if (Decide(game) != Floor(a_crowd)) {
            a_state.SkipWithError("the decision and the floor chose different actors");
            return false;
        }
        return true;
    }

    void Decision(benchmark::State& a_state)
    {
        const Crowd crowd(static_cast<std::size_t>(a_state.range(0)), a_state.range(1) != 0);
        const ArrayGame game(crowd);
        // Runs before the timed loop, so the check adds nothing to the measurement. On a mismatch
        // the error is already recorded and the loop must not start.
        if (!SameChoice(a_state, crowd)) {
            return;
        }
        for (auto _ : a_state) {
            benchmark::DoNotOptimize(MenuModelSwitch::ChooseMenuModel(game, &kPlayerBase, true, kRules, kQuiet));
        }
        // Items are actors, not decisions: 500 iterations over 1000 actors count as 500,000, which
        // makes the rates of different crowd sizes comparable.
        a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
    }

    void FloorLoop(benchmark::State& a_state)
    {
        const Crowd crowd(static_cast<std::size_t>(a_state.range(0)), a_state.range(1) != 0);
        if (!SameChoice(a_state, crowd)) {
            return;
        }
        for (auto _ : a_state) {
            benchmark::DoNotOptimize(Floor(crowd));
        }
        a_state.SetItemsProcessed(a_state.iterations() * a_state.range(0));
    }

    void Sizes(benchmark::internal::Benchmark* a_bench)
    {
        for (const int count : { 1, 10, 100, 1000 }) {
            for (const int talks : { 0, 1 }) {
                // The order matters: the benchmarks read the count from range(0) and the dialogue
                // flag from range(1). The loops give eight pairs.
                a_bench->Args({ count, talks });
            }
        }
    }
}

BENCHMARK(Decision)->Name("Decision")->Apply(Sizes);
// The function Floor already has the short name, so the benchmark gets it only as its displayed
// name.
BENCHMARK(FloorLoop)->Name("Floor")->Apply(Sizes);
BENCHMARK_MAIN();
