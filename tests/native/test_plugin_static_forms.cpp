// The static game objects: looked up in order, the first one missing stops the start-up, with an
// error line while logging is on and silently while it is off.

#include "StaticForms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{
    using testing::ElementsAre;

    // The seven forms in lookup order, then the two cells.
    constexpr std::uint32_t kFormIDs[] = { 0x25E194, 0x347D, 0x2705E4, 0x270729, 0x270728, 0x9C0B, 0xD755D };
    const char* const kNames[] = { "ActorTypeHuman", "HumanRace", "Crew_CrewTypeCompanion", "Crew_CrewTypeElite",
        "Crew_CrewTypeGeneric", "Crew_CrewTypeGeneric_NoFlavorDialogue", "AnimFaceArchetypeNeutral", "PlayerChar",
        "UISingleton" };

    // The game: an object for every form ID it has, the player and the UI object unless missing.
    std::array<std::byte, 16> g_objects[9];
    std::set<std::uint32_t> g_missing;  // form IDs, or 7 (the player) and 8 (the UI object)
    std::vector<std::string> g_asked;
    std::vector<std::string> g_lines;

    void* Object(std::size_t a_index) { return g_objects[a_index].data(); }

    RE::TESForm* FakeLookup(std::uint32_t a_formID)
    {
        g_asked.push_back(std::to_string(a_formID));
        for (std::size_t i = 0; i < std::size(kFormIDs); ++i) {
            if (kFormIDs[i] == a_formID && !g_missing.contains(a_formID)) {
                return static_cast<RE::TESForm*>(Object(i));
            }
        }
        return nullptr;
    }
    RE::TESObjectREFR* FakePlayer()
    {
        g_asked.emplace_back("player");
        return g_missing.contains(7) ? nullptr : static_cast<RE::TESObjectREFR*>(Object(7));
    }
    RE::UI* FakeUI()
    {
        g_asked.emplace_back("ui");
        return g_missing.contains(8) ? nullptr : static_cast<RE::UI*>(Object(8));
    }
    void CaptureError(LogLevel, const std::string& a_line, std::source_location) { g_lines.push_back(a_line); }

    std::array<void*, 9> Variables()
    {
        return { ActorTypeHuman, HumanRace, Crew_CrewTypeCompanion, Crew_CrewTypeElite, Crew_CrewTypeGeneric,
            Crew_CrewTypeGeneric_NoFlavorDialogue, AnimFaceArchetypeNeutral, PlayerChar, UISingleton };
    }

    // The variables as a stale earlier load left them, so that "untouched" shows.
    void* const kStale = &g_asked;

    bool Load(std::set<std::uint32_t> a_missing, std::uint8_t a_logging)
    {
        g_missing = std::move(a_missing);
        g_asked.clear();
        g_lines.clear();
        ActorTypeHuman = Crew_CrewTypeCompanion = Crew_CrewTypeElite = Crew_CrewTypeGeneric =
            Crew_CrewTypeGeneric_NoFlavorDialogue = AnimFaceArchetypeNeutral = static_cast<RE::BGSKeyword*>(kStale);
        HumanRace = static_cast<RE::TESRace*>(kStale);
        PlayerChar = static_cast<RE::TESObjectREFR*>(kStale);
        UISingleton = static_cast<RE::UI*>(kStale);
        return LoadStaticVariables(
            StaticFormsIO{ &FakeLookup, &FakePlayer, &FakeUI, PluginLog{ a_logging == 1, &CaptureError } });
    }

    TEST(StaticForms, AllPresentFillsTheNineInOrderWithoutALine)
    {
        for (const std::uint8_t logging : { 0, 1 }) {
            EXPECT_TRUE(Load({}, logging));
            EXPECT_TRUE(g_lines.empty());
            EXPECT_THAT(g_asked,
                ElementsAre("2482580", "13437", "2557412", "2557737", "2557736", "39947", "882013", "player", "ui"));
            for (std::size_t i = 0; i < 9; ++i) {
                EXPECT_EQ(Variables()[i], Object(i)) << kNames[i];
            }
        }
    }

    // Each object missing in turn, logging on and off: the ones before are filled, that one is
    // null, the ones after untouched and never asked for; logging off writes no line.
    TEST(StaticForms, FirstMissingObjectStopsWithItsLineOrSilently)
    {
        for (std::size_t missing = 0; missing < 9; ++missing) {
            for (const std::uint8_t logging : { 0, 1 }) {
                SCOPED_TRACE(std::string(kNames[missing]) + (logging ? ", logging on" : ", logging off"));
                EXPECT_FALSE(Load({ missing < 7 ? kFormIDs[missing] : static_cast<std::uint32_t>(missing) }, logging));
                if (logging) {
                    EXPECT_THAT(
                        g_lines, ElementsAre("[LoadStaticVariables] " + std::string(kNames[missing]) + " is nullptr"));
                } else {
                    EXPECT_TRUE(g_lines.empty());
                }
                EXPECT_EQ(g_asked.size(), missing + 1);
                const auto variables = Variables();
                for (std::size_t i = 0; i < 9; ++i) {
                    EXPECT_EQ(variables[i], i < missing ? Object(i) : i == missing ? nullptr : kStale) << kNames[i];
                }
            }
        }
    }

    TEST(StaticForms, OnlyTheFirstOfSeveralMissingIsReported)
    {
        EXPECT_FALSE(Load({ 0x2705E4, 0xD755D, 8 }, 1));
        EXPECT_THAT(g_lines, ElementsAre("[LoadStaticVariables] Crew_CrewTypeCompanion is nullptr"));
    }
}
