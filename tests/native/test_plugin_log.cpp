// The plugin's log writer and its catalogue: a line is "[<origin>] <text>" at the entry's level and
// the caller's place, nothing is built while the gate is shut, and a text is matched back to the
// entry it was written from.

#include "PluginLog.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
    // One captured line with the place it was logged from: the bare file name and the line number
    // of the call.
    struct Written
    {
        LogLevel level;
        std::string line;
        std::string file;
        unsigned row;
    };
    // Shared by the PluginLog tests, so each of them clears it before it logs.
    std::vector<Written> g_written;
}

// A PluginLog made without a sink ends up here. The definition stands outside the unnamed
// namespace because it needs external linkage to be the function the plugin's log calls.
void WritePluginLine(LogLevel a_level, const std::string& a_line, std::source_location a_loc)
{
    // The source location may carry the path as the build spelled it. Keeping the last component
    // makes the comparison independent of the folder built in.
    g_written.push_back(
        { a_level, a_line, std::filesystem::path(a_loc.file_name()).filename().string(), a_loc.line() });
}

namespace
{
    TEST(PluginLog, WritesTheEntryAtItsLevelFromTheCallersPlace)
    {
        g_written.clear();
        const PluginLog log{ true };
        const std::string descriptor = "[1F | 0001000A | Ilse | {no_edid}]";
        // current() gives the line of this statement, and one more is the line of the first log
        // call. Nothing may be put between the two, or the row expected is off.
        const unsigned row = std::source_location::current().line() + 1;
        log(LogCatalogue::kSkippingCandidate, descriptor, 4u);
        // A field may be a callable; its result is what gets written.
        log(LogCatalogue::kFormMissing, [] { return "PlayerChar"; });
        log(LogCatalogue::kMenuNotOpen);
        ASSERT_EQ(g_written.size(), 3u);
        EXPECT_EQ(g_written[0].level, LogLevel::info);
        // Three spaces follow the bracket: one from the line's own format and two that begin the
        // entry's text. The braces of {no_edid} come through untouched, so a field's content is
        // not itself read as a format.
        EXPECT_EQ(g_written[0].line,
            "[IsTESNPC]   --->  skipping HighActor [1F | 0001000A | Ilse | {no_edid}] | InvalidDialogueTargetReason: "
            "4");
        EXPECT_EQ(g_written[0].file, "test_plugin_log.cpp");
        EXPECT_EQ(g_written[0].row, row);
        EXPECT_EQ(g_written[1].level, LogLevel::error);
        EXPECT_EQ(g_written[1].line, "[LoadStaticVariables] PlayerChar is nullptr");
        EXPECT_EQ(g_written[2].line, "[IsTESNPC] exiting | IsMenuOpen");
    }

    TEST(PluginLog, ShutWritesNothingAndMakesNoField)
    {
        g_written.clear();
        // Counts the runs of the callable. It stays 0 while the gate is shut, which is why a
        // costly descriptor is passed as a callable: a ready string would be built by the caller
        // either way.
        int made = 0;
        const PluginLog log{ false };
        log(LogCatalogue::kArmourSwitched, [&] {
            ++made;
            return std::string("[1 | 2 | Ilse | {no_edid}]");
        });
        log(LogCatalogue::kNoHighActors);
        EXPECT_TRUE(g_written.empty());
        EXPECT_EQ(made, 0);
    }

    TEST(PluginLog, ASinkGivenTakesTheLines)
    {
        // Static so that the lambda below can reach it without a capture. It outlives one run of
        // the test, hence the clear.
        static std::vector<std::string> taken;
        taken.clear();
        g_written.clear();
        const PluginLog log{ true,
            [](LogLevel, const std::string& a_line, std::source_location) { taken.push_back(a_line); } };
        log(LogCatalogue::kSummarySetting, "bLogging", 1u);
        EXPECT_EQ(taken, std::vector<std::string>{ "[ReloadSettings] bLogging: 1" });
        // A sink that is given replaces the default one; the line does not go to both.
        EXPECT_TRUE(g_written.empty());
    }

    struct MatchCase : table_cases::Case
    {
        std::string text;
        // In the order they stand in the text; nullopt when the text must not match at all.
        std::optional<std::vector<std::string>> fields;  // of kSkippingCandidate
    };

    class SkipMatch : public testing::TestWithParam<MatchCase>
    {};

    // A descriptor may hold the literal that follows it: the field runs to its last place.
    TEST_P(SkipMatch, FieldsOrNothing)
    {
        const auto& c = GetParam();
        const auto found = MatchLogText(LogCatalogue::kSkippingCandidate, c.text);
        // Asserted first, so the expected fields are not dereferenced when there are none.
        ASSERT_EQ(found.has_value(), c.fields.has_value());
        if (found) {
            EXPECT_EQ(std::vector<std::string>(found->begin(), found->end()), *c.fields);
        }
    }

    // In the second case the literal occurs twice. Split at the first place, the fields would be
    // "[a" and "x] | InvalidDialogueTargetReason: 7"; split at the last, the whole descriptor and
    // "7". Empty fields still match, as long as the literals around them are there.
    INSTANTIATE_TEST_SUITE_P(Catalogue, SkipMatch,
        testing::Values(MatchCase{ { "plain" }, "  --->  skipping HighActor [a] | InvalidDialogueTargetReason: 4",
                            std::vector<std::string>{ "[a]", "4" } },
            MatchCase{ { "the literal inside the name" },
                "  --->  skipping HighActor [a | InvalidDialogueTargetReason: x] | InvalidDialogueTargetReason: 7",
                std::vector<std::string>{ "[a | InvalidDialogueTargetReason: x]", "7" } },
            MatchCase{ { "empty fields" },
                "  --->  skipping HighActor  | InvalidDialogueTargetReason: ", std::vector<std::string>{ "", "" } },
            MatchCase{ { "no reason" }, "  --->  skipping HighActor [a]", std::nullopt },
            MatchCase{ { "another entry" }, "  --->  selecting HighActor [a] | InvalidDialogueTargetReason: 0",
                std::nullopt }),
        table_cases::Named());

    TEST(Catalogue, TextsWithoutFieldsMatchOnlyThemselves)
    {
        EXPECT_TRUE(MatchLogText(LogCatalogue::kMenuNotOpen, "exiting | IsMenuOpen"));
        // The match covers the whole text: one space too many fails here, and a missing tail fails
        // in the next line.
        EXPECT_FALSE(MatchLogText(LogCatalogue::kMenuNotOpen, "exiting | IsMenuOpen "));
        EXPECT_FALSE(MatchLogText(LogCatalogue::kMenuNotOpen, "exiting | IsMenu"));
        const auto missing = MatchLogText(LogCatalogue::kFormMissing, "HumanRace is nullptr");
        ASSERT_TRUE(missing);
        EXPECT_EQ((*missing)[0], "HumanRace");
        EXPECT_FALSE(MatchLogText(LogCatalogue::kFormMissing, "HumanRace is nullptr."));
        // This entry has no literal around its field, so the field takes the whole text.
        const auto whole = MatchLogText(LogCatalogue::kSiteRedirected, "any text at all");
        ASSERT_TRUE(whole);
        EXPECT_EQ((*whole)[0], "any text at all");
    }
}
