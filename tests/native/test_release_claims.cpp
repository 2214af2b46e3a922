// What the readmes say of the script extender's releases is what brevanth-check knows of them, and
// the simulated loader (its own transcription of the same facts) pairs game and extender alike.
#include "ExtenderRules.h"
#include "PluginRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
    // Reads the whole file unchanged. A file that can't be opened gives an empty string, in which
    // no claim is found, so the readme tests fail instead of passing unnoticed.
    std::string source_text(const char* a_relative)
    {
        std::ifstream in(std::filesystem::path(BREVANTH_SOURCE_DIR) / a_relative, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A set, because a game has one entry in the table for each extender release that runs on it.
    std::set<std::string> games()
    {
        std::set<std::string> out;
        for (const auto& release : check::kExtenderReleases) {
            out.insert(Brevanth::ReleaseText(release.game));
        }
        return out;
    }

    TEST(ReleaseClaims, TheReadmesInstallTableNamesTheReleasesOfEachGame)
    {
        const auto readme = source_text("README.md");
        for (const auto& release : check::kExtenderReleases) {
            const auto& game = release.game;
            // The row is matched to the letter, spaces and backquotes included. A game with
            // several releases builds the same row more than once, which does no harm.
            const auto row = "| " + Brevanth::ReleaseText(game) + " | " + check::releases_for(game) + " (`" +
                check::extender_file(game) + "`) |";
            EXPECT_NE(readme.find(row), std::string::npos) << row;
        }
    }

    TEST(ReleaseClaims, ThePlayersReadmeNamesTheReleasesOfTheGamesBrevanthRunsOn)
    {
        const auto readme = source_text("plugin/res/Brevanth-README.txt");
        for (const auto& release : check::kExtenderReleases) {
            const auto& game = release.game;
            if (game.minor() != 14) {
                continue;  // the readme names only the releases of the games Brevanth 3.0 runs on
            }
            const auto line = "for " + Brevanth::ReleaseText(game) + ": " + check::extender_file(game) +
                " (script extender " + check::releases_for(game) + ")";
            EXPECT_NE(readme.find(line), std::string::npos) << line;
        }
    }

    TEST(ReleaseClaims, TheSimulatedLoaderRunsExactlyTheReleasesTheCheckKnows)
    {
        // A fifth game in the table fails here first, so that this number is raised knowingly.
        ASSERT_EQ(games().size(), 4u);
        for (const auto& row : check::kExtenderReleases) {
            const auto& game = row.game;
            const sim::GameVersion running{ game.major(), game.minor(), game.patch(), 0 };
            // Tries every patch from 12 to 19 on each game, so a pair the loader accepts and the
            // table lacks fails just like the reverse.
            for (std::uint16_t patch = 12; patch <= 19; ++patch) {
                const REL::Version extender{ 0, 2, patch, 0 };
                bool known = false;
                for (const auto& release : check::kExtenderReleases) {
                    // Extender and game must match in the same entry; a release known only for
                    // another game leaves this false.
                    known = known ||
                        (release.extender.pack() == extender.pack() &&
                            Brevanth::ReleaseText(release.game) == Brevanth::ReleaseText(game));
                }
                EXPECT_EQ(sim::ExtenderRunsOn(extender.pack(), running), known)
                    << Brevanth::ReleaseText(extender) << " on " << Brevanth::ReleaseText(game);
            }
        }
    }
}
