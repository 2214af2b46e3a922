// brevanth-check where players run it, on fake trees: the double-click's wait, dropped files,
// letter case, Proton and Steam libraries, misplaced files, code pages, and the first lines.

#include "Command.h"
#include "Check.h"
#include "CodePage.h"
#include "ConsoleClose.h"
#include "FileSearch.h"
#include "GameFolder.h"
#include "LogExplain.h"
#include "scratch_tree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace check;

namespace
{
    using Tree = ScratchTree;

    // The command's stdout and exit status, run in a_folder.
    std::pair<int, std::string> run(
        const std::vector<std::string>& a_args, const Shell& a_shell, const fs::path& a_folder)
    {
        // The current folder belongs to the whole process, and the command may be started without
        // naming a game. It is set for the run and put back afterwards, or later tests would start
        // in a scratch folder that is gone.
        const auto before = fs::current_path();
        fs::current_path(a_folder);
        testing::internal::CaptureStdout();
        const int status = run_command(a_args, a_shell);
        auto out = testing::internal::GetCapturedStdout();
        fs::current_path(before);
        return { status, out };
    }

    // A line feed closes each sentence, the last one too, which the exact comparison in
    // TheStoryOfAStart relies on.
    std::string joined(const LogStory& a_story)
    {
        std::string text;
        for (const auto& sentence : a_story.story) {
            text += sentence + "\n";
        }
        return text;
    }

    // A line as the plugin's pattern writes it.
    std::string line(std::string_view a_level, std::string_view a_message)
    {
        // The source place is the same whichever function the message names, so the stories below
        // must come from the name in the message.
        return "[2026-12-19 07:33:00.123456] [SFSE] [" + std::string(a_level) + "] [IsTESNPC.cpp:151] " +
            std::string(a_message) + "\r\n";
    }

    // The settings block with values of the test's choice, the arguments in the order of the
    // lines. Two blocks with different values in one log are told as a change of settings.
    std::string summary(int a_human, int a_crew, int a_teammate, int a_switch, int a_logging)
    {
        std::string out = line("info", "[ReloadSettings] reloaded settings >>>>>");
        out += line("info", "[ReloadSettings] bDialogueTargetMustHaveHumanRace: " + std::to_string(a_human));
        out += line("info", "[ReloadSettings] bDialogueTargetMustHaveCrewKeyword: " + std::to_string(a_crew));
        out += line("info", "[ReloadSettings] bDialogueTargetMustBePlayerTeammate: " + std::to_string(a_teammate));
        out += line("info", "[ReloadSettings] bDynamicallySwitchMenuModel: " + std::to_string(a_switch));
        out += line("info", "[ReloadSettings] bLogging: " + std::to_string(a_logging));
        return out + line("info", "[ReloadSettings] <<<<< reloaded settings");
    }

    // An actor passed over, with its reason code. The second field is the same for all of them,
    // and it is what the story falls back on for an actor called {unnamed}: "the unnamed actor
    // 0001000A".
    std::string skipping(std::string_view a_name, int a_code)
    {
        return line("info",
            "[IsTESNPC]   --->  skipping HighActor [1F2E3D | 0001000A | " + std::string(a_name) +
                " | {no_edid}] | InvalidDialogueTargetReason: " + std::to_string(a_code));
    }
}

TEST(CheckConsole, WaitsOnlyInAConsoleOfItsOwn)
{
    // The number of processes on the console, whether there is input to wait for, and whether the
    // program should wait. Only one process together with input gives true.
    struct Case
    {
        std::size_t processes;
        bool input;
        bool waits;
    };
    // 1: Explorer's console, only this process; 2 or more: a shell or batch file shares it; 0: unknown.
    for (const auto& [processes, input, waits] : { Case{ 1, true, true }, Case{ 1, false, false },
             Case{ 2, true, false }, Case{ 3, true, false }, Case{ 0, true, false } }) {
        EXPECT_EQ(wait_before_closing(processes, input), waits) << processes << " " << input;
    }
}

TEST(CheckGameFolder, WalksUpFromADroppedFileOrFolder)
{
    Tree tree;
    const auto game = tree.root / "Steam" / "Starfield";
    tree.file("Steam/Starfield/Starfield.exe");
    tree.file("Steam/Starfield/Data/SFSE/Plugins/Brevanth.dll");
    // The game folder itself, its exe, folders and a file below it must all lead to the same
    // answer. The last start ends in a separator, which leaves an empty last part in the path that
    // the walk has to pass over.
    for (const auto& start : { game, game / "Starfield.exe", game / "Data", game / "Data" / "SFSE" / "Plugins",
             game / "Data/SFSE/Plugins/Brevanth.dll", game / "Data" / "SFSE" / "Plugins" / "" }) {
        EXPECT_EQ(game_folder_of(start), game) << start;
    }
    // Only a folder holding the exe counts.
    EXPECT_EQ(game_folder_of(tree.root / "Steam"), std::nullopt);
    // Windows and Proton find "starfield.exe" as well.
    tree.file("Other/starfield.EXE");
    EXPECT_EQ(game_folder_of(tree.file("Other/Data/x.txt")), tree.root / "Other");
}

TEST(CheckGameFolder, NamesAreFoundWithoutRegardToCase)
{
    Tree tree;
    const auto ini = tree.file("game/data/SFSE/plugins/brevanth.INI");
    // The result has the spelling found on disk, "data", "plugins" and "brevanth.INI", and not the
    // spelling asked for, so it can be opened on a system that tells the cases apart.
    EXPECT_EQ(find_path(tree.root / "game", "Data/SFSE/Plugins/Brevanth.ini"), ini);
    EXPECT_EQ(find_path(tree.root / "game", fs::path("DATA") / "sfse"), tree.root / "game/data/SFSE");
    // What is not there keeps the name asked for, from the first part that matches nothing.
    EXPECT_EQ(find_path(tree.root / "game", "Data/SFSE/Plugins/versionlib-1-14-70-0.bin"),
        tree.root / "game/data/SFSE/plugins/versionlib-1-14-70-0.bin");
    // From "Nowhere" on nothing can be matched, so "Plugins" after it keeps its capital letter
    // although a folder "plugins" exists elsewhere in the tree.
    EXPECT_EQ(find_path(tree.root / "game", "Data/Nowhere/Plugins"), tree.root / "game/data/Nowhere/Plugins");
    // Letters outside ASCII are compared as they are.
    tree.file(u8"game/Ärger.txt");
    // All letters but the first agree. As Ä and ä are not taken as equal, nothing matches and the
    // name asked for comes back.
    EXPECT_EQ(find_path(tree.root / "game", u8"ärger.txt"), tree.root / "game" / u8"ärger.txt");
}

TEST(CheckGameFolder, TheProtonPrefixBesideTheSteamLibrary)
{
    Tree tree;
    const auto library = tree.root / "SDCard";
    // The prefix lies under compatdata, beside the common folder that holds the game, so it is
    // found from the game's path by going up to steamapps, whichever disk the library is on.
    const auto documents = library / "steamapps/compatdata/1716740/pfx/drive_c/users/steamuser/Documents";
    fs::create_directories(documents);
    EXPECT_EQ(proton_documents(library / "steamapps/common/Starfield"), documents);
    EXPECT_EQ(proton_documents(library / "steamapps" / "common" / "Starfield" / ""), documents);
    // Named when not there yet (the game has not run under Proton), and found in any case.
    EXPECT_EQ(proton_documents(tree.root / "Other/SteamApps/Common/Starfield"),
        tree.root / "Other/SteamApps/compatdata/1716740/pfx/drive_c/users/steamuser/Documents");
    // Without steamapps/common above the game there is no library to derive a prefix from.
    EXPECT_EQ(proton_documents(tree.root / "Games/Starfield"), std::nullopt);
}

TEST(CheckGameFolder, TheSteamLibrariesOfLibraryfoldersVdf)
{
    // Covers what a reader of this format meets: tabs and blanks between the words, a nested block
    // beside the path, a key in capitals, backslash escapes in a value, and a text that breaks off
    // after the key of the last entry.
    const auto vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/deck/.local/share/Steam"
		"label"		""
		"apps" { "1716740"		"127104829" }
	}
	"1"
	{
		"PATH"		"/run/media/mmcblk0p1"
	}
	"2" { "path" "D:\\Games\\Steam \"x\"" }
	"3" { "path" )";
    // Three paths in the order of the file. "D:\\" is read as a single backslash and \" as a
    // quote, and the fourth entry gives nothing because its value is not there.
    EXPECT_EQ(vdf_library_paths(vdf),
        (std::vector<fs::path>{ "/home/deck/.local/share/Steam", "/run/media/mmcblk0p1", "D:\\Games\\Steam \"x\"" }));
    EXPECT_TRUE(vdf_library_paths("").empty());
    // A key with nothing after it must end the reading without a path.
    EXPECT_TRUE(vdf_library_paths("\"path\"").empty());

    Tree tree;
    const auto steam = tree.root / "home/.steam/steam";
    const auto card = tree.root / "run/media/mmcblk0p1";
    // Library 0 is the Steam folder itself, which holds no game here, and library 1 is the card
    // that does. Only folders where the game is found are returned, so the result has one entry.
    tree.file("home/.steam/steam/steamapps/libraryfolders.vdf",
        "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } \"1\" { \"path\" \"" + card.string() +
            "\" } }");
    tree.file("run/media/mmcblk0p1/steamapps/common/Starfield/Starfield.exe");
    EXPECT_EQ(steam_game_folders(steam).games, (std::vector<fs::path>{ card / "steamapps/common/Starfield" }));
    // A Steam folder that does not exist gives an empty list and not an error, since this is only
    // one of the places to look.
    EXPECT_TRUE(steam_game_folders(tree.root / "nowhere").games.empty());
}

TEST(CheckGameFolder, TheSteamDeckWithoutAnArgument)
{
    // The game on the SD card, the log in its prefix; the tool started in the home folder.
    Tree tree;
    const auto steam = tree.root / "home/.steam/steam";
    const auto card = tree.root / "card";
    tree.file("home/.steam/steam/steamapps/libraryfolders.vdf",
        "\"libraryfolders\" { \"1\" { \"path\" \"" + card.string() + "\" } }");
    const auto game = card / "steamapps/common/Starfield";
    // The exe is a line of text, enough for the folder to count as the game's, though no version
    // can be read from it.
    tree.file("card/steamapps/common/Starfield/Starfield.exe", "not a program");
    const auto log = tree.file(
        "card/steamapps/compatdata/1716740/pfx/drive_c/users/steamuser/Documents/My Games/Starfield/SFSE/Logs/"
        "Brevanth - SFSE Plugin by Oskelind.log",
        line("info", "[HandleOnPostDataLoad] kPostDataLoad"));
    // No game is named and the folder the tool runs in holds none, so the Steam folder in the
    // Shell is the only lead to it.
    const auto [status, out] = run({ "--json" }, Shell{ std::nullopt, steam }, tree.root / "home");
    EXPECT_EQ(status, 1);
    const auto report = nlohmann::json::parse(out);
    EXPECT_EQ(report["gameDir"], game.string());
    EXPECT_EQ(report["log"], log.string());
    std::vector<std::string> texts;
    for (const auto& c : report["checks"]) {
        texts.push_back(c["check"].get<std::string>() + ": " + c["text"].get<std::string>());
    }
    EXPECT_EQ(texts.front(), "game folder: " + game.string() + " found in the Steam libraries of " + steam.string());
    // This entry may stand anywhere among the checks, while the game folder has to come first and
    // the launch note last.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                  "log: written to " + log.string() + ", emptied at every start that loads Brevanth; it is there"),
        texts.end());
    EXPECT_NE(texts.back().find("sfse_loader.exe}\"' -- %command%"), std::string::npos) << texts.back();
    // The log is told; with no sfse.txt beside it, its age is not known.
    EXPECT_EQ(report["lastStart"]["file"], log.string());
    EXPECT_EQ(report["lastStart"]["age"], "unknown");
    EXPECT_EQ(report["lastStart"]["story"][1], "The game loaded its data, and Brevanth began its start-up.");

    // In the prefix no log yet: said so, and nothing told.
    fs::remove(log);
    // This time the exe is named, as when it is dropped on the program, and the Shell knows no
    // Steam folder. The prefix is then found from the game's own path.
    const auto [_, again] = run({ "--json", (game / "Starfield.exe").string() }, Shell{}, tree.root);
    const auto second = nlohmann::json::parse(again);
    // Reading a missing key from a constant JSON object is undefined, so the test must stop here
    // if the key is not there. A null value says that a log was looked for and none found.
    ASSERT_TRUE(second.contains("lastStart")) << again;
    EXPECT_TRUE(second["lastStart"].is_null());
    EXPECT_NE(second.dump().find("; there is none yet"), std::string::npos);
}

TEST(CheckFileSearch, AMisplacedFileIsFoundAndItsMoveNamed)
{
    const fs::path plugins = fs::path("Data") / "SFSE" / "Plugins";
    // Both paths are relative to the game folder: where the file was found and where the game
    // wants it.
    struct Case
    {
        fs::path found;
        fs::path wanted;
        std::string advice;
    };
    // Writes a path with the separators of the system the test runs on, as the advice does.
    const auto at = [](const fs::path& a_path) { return fs::path(a_path).make_preferred().string(); };
    // If the found path ends with the whole wanted path, what comes before is where the zip was
    // unpacked. For Data/SFSE/Plugins/Data/SFSE/Plugins/Brevanth.ini that leaves
    // Data/SFSE/Plugins, and the Data folder inside it is to be moved. Otherwise the file alone
    // moves. An added .txt asks for a new name, along with the move if the place is wrong too. In
    // the last case only the letter case of a folder differs.
    const std::vector<Case> cases = {
        { "Brevanth-3.0.0/Data/SFSE/Plugins/Brevanth.dll", plugins / "Brevanth.dll",
            "Brevanth.dll lies in " + at("Brevanth-3.0.0/Data/SFSE/Plugins") +
                ": the zip was unpacked into Brevanth-3.0.0 instead of the game folder: move the folder " +
                at("Brevanth-3.0.0/Data") +
                " into the game folder, so that it merges with the game's own Data folder" },
        { "Data/SFSE/Plugins/Data/SFSE/Plugins/Brevanth.ini", plugins / "Brevanth.ini",
            "Brevanth.ini lies in " + at("Data/SFSE/Plugins/Data/SFSE/Plugins") + ": the zip was unpacked into " +
                at("Data/SFSE/Plugins") + " instead of the game folder: move the folder " +
                at("Data/SFSE/Plugins/Data") +
                " into the game folder, so that it merges with the game's own Data folder" },
        { "Data/SFSE/Brevanth.dll", plugins / "Brevanth.dll",
            "Brevanth.dll lies in " + at("Data/SFSE") + ": move it into " + at(plugins) },
        { "Brevanth.dll", plugins / "Brevanth.dll",
            "Brevanth.dll lies in the game folder itself: move it into " + at(plugins) },
        { "Data/SFSE/Plugins/Brevanth/brevanth.DLL", plugins / "Brevanth.dll",
            "brevanth.DLL lies in " + at("Data/SFSE/Plugins/Brevanth") + ": move it into " + at(plugins) },
        { "Data/SFSE/Plugins/Brevanth.ini.txt", plugins / "Brevanth.ini",
            "Brevanth.ini.txt lies in " + at(plugins) +
                ": rename it to Brevanth.ini (Windows hides the ending .txt, which Notepad adds)" },
        { "Brevanth.ini.txt", plugins / "Brevanth.ini",
            "Brevanth.ini.txt lies in the game folder itself: move it into " + at(plugins) +
                " and rename it to Brevanth.ini" },
        { "data/SFSE/Plugins/Brevanth.dll", plugins / "Brevanth.dll",
            "Brevanth.dll lies in " + at("data/SFSE/Plugins") + ", but the game reads " + at(plugins) +
                ": move it into " + at(plugins) },
    };
    for (const auto& c : cases) {
        // A new tree for each case, so the search has one file to find and not those of earlier
        // cases as well.
        Tree tree;
        tree.file("Starfield.exe");
        tree.file("Data/Textures.ba2");
        tree.file(c.found);
        // The name with .txt is asked for each time, although it is the right find in only two
        // cases. The result is relative to the game folder and spelled as on disk.
        EXPECT_EQ(find_below(tree.root, { c.wanted.filename().string(), "Brevanth.ini.txt" }),
            std::vector<fs::path>{ c.found })
            << c.found;
        EXPECT_EQ(move_advice(c.found, c.wanted), c.advice) << c.found;
    }
}

TEST(CheckFileSearch, TheSearchIsBoundedAndNearestFirst)
{
    Tree tree;
    // Nearest first, then in name order; deeper than the bound, or behind a link, is not entered.
    tree.file("b/Brevanth.dll");
    // The files are made in another order than the one expected. "a" sorts before "b", but a/x is
    // one folder deeper, so b/Brevanth.dll has to come first.
    tree.file("a/x/Brevanth.dll");
    tree.file("Brevanth.dll");
    fs::path deep;
    // The loop runs kSearchDepth + 1 times, so deep has one folder more than the search may enter.
    // The file in it must not be found, while the one in its parent lies exactly at the bound and
    // must be.
    for (std::size_t i = 0; i <= kSearchDepth; ++i) {
        deep /= "d";
    }
    tree.file(deep / "Brevanth.dll");
    tree.file(deep.parent_path() / "Brevanth.dll");
    // Leads to a folder that holds the file. If the search followed it, link/Brevanth.dll would
    // appear as a second find of the same file.
    fs::create_directory_symlink(tree.root / "b", tree.root / "link");
    EXPECT_EQ(find_below(tree.root, { "brevanth.dll" }),
        (std::vector<fs::path>{
            "Brevanth.dll", "b/Brevanth.dll", "a/x/Brevanth.dll", deep.parent_path() / "Brevanth.dll" }));
}

TEST(CheckFileSearch, TheExtendersDllPatternMatchesShortNames)
{
    struct Case
    {
        std::string_view name;
        bool loaded;
    };
    // Windows also matches a three-letter ending against a file's short name, whose ending is cut
    // to three characters. So ".dll_old" counts as ".dll", and disabling a plugin by such a name
    // does not work. Only what follows the last dot counts: "Brevanth.dll.bak" ends in bak and is
    // left alone.
    for (const auto& [name, loaded] :
        { Case{ "Brevanth.dll", true }, Case{ "Brevanth.DLL", true }, Case{ "Brevanth.dll_old", true },
            Case{ "Brevanth.dll_disabled", true }, Case{ "Brevanth.dllx", true }, Case{ "Brevanth - Copy.dll", true },
            Case{ "Brevanth.dll.bak", false }, Case{ "Brevanth.dl", false }, Case{ "Brevanth.old.dll", true },
            Case{ "Brevanth", false }, Case{ "dll", false }, Case{ "Brevanth.xdll", false } }) {
        EXPECT_EQ(loaded_by_dll_pattern(name), loaded) << name;
    }
}

TEST(CheckFileSearch, CaseTwinFoldersNameTheOneRead)
{
    Tree tree;
    // Two folders that differ only in case, at two levels: Data beside data, and inside data SFSE
    // beside sfse. This needs a file system that tells the cases apart.
    tree.file("Data/SFSE/Plugins/Brevanth.dll");
    tree.file("data/SFSE/plugins/Brevanth.ini");
    tree.file("data/sfse/x");
    const auto twins = case_twins(tree.root, "Data/SFSE/Plugins/Brevanth.dll");
    // Only the level of Data has a twin on the way to the file. The pair inside data is not on
    // that way, since the folder with the exact name is the one read.
    ASSERT_EQ(twins.size(), 1u);
    EXPECT_EQ(twins[0].read, "Data");
    EXPECT_EQ(twins[0].others, std::vector<fs::path>{ "data" });
    // Without the exact name, the game reads the first twin the folder lists, as find_path finds it.
    fs::remove_all(tree.root / "Data");
    // With Data gone, the way leads through data, which has no twin any more, and the pair below
    // it now counts. SFSE is read because it has the exact name.
    EXPECT_TRUE(case_twins(tree.root, "Data/SFSE/Plugins/Brevanth.dll").size() == 1u);
    EXPECT_EQ(case_twins(tree.root, "Data/SFSE/Plugins/Brevanth.dll")[0].read, "data/SFSE");
    // The names read are those the folders list, whatever case was asked for.
    EXPECT_EQ(listed_names(tree.root, "Data/SFSE/Plugins/Brevanth.INI"), "data/SFSE/plugins/Brevanth.ini");
    // After "Nowhere", which is not listed, the rest of the path keeps the spelling asked for.
    EXPECT_EQ(listed_names(tree.root, "Data/SFSE/Nowhere/Brevanth.ini"), "data/SFSE/Nowhere/Brevanth.ini");
}

TEST(CheckCodePage, TheCharactersTheExtenderCannotUse)
{
    struct Case
    {
        std::u8string path;
        std::string outside;
    };
    // Each character is named once, in the order met: the second folder 日本 adds nothing to
    // 日本語のゲーム. Separators and ASCII never show up. The last case lies beyond U+FFFF and must come
    // out as one character of four UTF-8 bytes, not as halves.
    for (const auto& [path, outside] : { Case{ u8"C:/Games/Starfield", "" }, Case{ u8"C:/Spiele/Ærø € Œuvre", "" },
             Case{ u8"C:/Игры/Starfield", "Игры" }, Case{ u8"C:/日本語のゲーム/日本", "日本語のゲーム" },
             Case{ u8"C:/Ā/ā", "Āā" }, Case{ u8"C:/\U0001F600", "\xF0\x9F\x98\x80" } }) {
        EXPECT_EQ(outside_code_page(fs::path(path), CodePage{}), outside) << outside;
    }
    // Another code page, as the Windows build is told it: its own rule decides.
    const CodePage ascii{ 20127, [](char32_t c) { return c < 0x80; } };
    EXPECT_EQ(outside_code_page(fs::path(u8"C:/Ærø"), ascii), "Æø");
}

// A clean start says how to start the game (under Proton, Steam's launch options); anything left
// to fix, or a verdict that is no start, replaces those lines.
TEST(CheckFirstLines, AStartSaysHowToStartTheGame)
{
    // One report gains a fact at each step, so each check also shows which fact wins over those
    // set before it. The untouched report is a clean start.
    Report report;
    EXPECT_EQ(first_lines(report).at(1).substr(0, 50), "Start the game with sfse_loader.exe in the game fo");
    report.proton = true;
    EXPECT_EQ(first_lines(report).at(1),
        "Start the game through sfse_loader.exe: set the launch options in Steam as the launch note below says.");
    // The concern replaces both lines, although proton is still set: its first text says what will
    // happen and its second what to do.
    report.concern = Plain{ "Brevanth will start, but twice.", "Delete the copy." };
    EXPECT_EQ(first_lines(report), (std::vector<std::string>{ "Brevanth will start, but twice.", "Delete the copy." }));
    // The verdict wins over the concern that is still there. Its advice is empty, which gives a
    // single line and not an empty second one.
    report.verdict = Verdict{ Outcome::box, "box", Plain{ "The game will stop.", "" } };
    EXPECT_EQ(first_lines(report), std::vector<std::string>{ "The game will stop." });
}

TEST(CheckCommand, UsageErrorsAreJsonUnderJson)
{
    Tree tree;
    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    // In the first case the bad option stands before --json and the answer must be JSON all the
    // same, so the arguments cannot simply be handled one by one up to the first error.
    for (const auto& [args, error] : { Case{ { "--colour", "--json" }, "unknown option --colour" },
             Case{
                 { "--json", (tree.root / "nowhere").string() }, (tree.root / "nowhere").string() + " does not exist" },
             Case{ { "--json", tree.root.string(), tree.root.string() },
                 "one game folder only; " + tree.root.string() + " is a second" },
             Case{ { "--json", "--log", (tree.root / "x.log").string() },
                 (tree.root / "x.log").string() + " does not exist" } }) {
        const auto [status, out] = run(args, Shell{}, tree.root);
        // Status 2 is kept for a command that could not be carried out; a check that finds
        // something wrong gives 1, as in the tests round this one.
        EXPECT_EQ(status, 2);
        const auto report = nlohmann::json::parse(out);
        EXPECT_EQ(report["error"], error);
        EXPECT_EQ(report["usage"], "usage: brevanth-check [--json] [--log [FILE]] [GAME]");
    }
}

TEST(CheckCommand, ALogDroppedOnTheProgramIsTold)
{
    Tree tree;
    const auto log = tree.file(
        "Downloads/Brevanth - SFSE Plugin by Oskelind.log", line("info", "[HandleOnPostDataLoad] kPostDataLoad"));
    // The path is given without --log. No folder above it holds the game, so the file is taken as
    // a log, and telling it is a success.
    const auto [status, out] = run({ log.string() }, Shell{}, tree.root);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("What the log " + log.string() + " tells of the last start:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("The game loaded its data"), std::string::npos) << out;
    // Inside a game folder a file stands for the folder, a log too.
    tree.file("Downloads/Starfield.exe", "not a program");
    // The same argument as before. Now that Starfield.exe lies beside the log, the folder is
    // checked as a game folder, and the status is 1 for the exe without a version.
    const auto [inside, report] = run({ log.string() }, Shell{}, tree.root);
    EXPECT_EQ(inside, 1);
    EXPECT_NE(report.find("game: Starfield.exe has no readable product version"), std::string::npos) << report;
}

TEST(CheckLog, TheStoryOfAStart)
{
    // Two set-ups that show the same: told once, with the count.
    const auto setUp = skipping("Vasco", 4) + skipping("Sam Coe", 8) +
        line("info",
            "[IsTESNPC]   --->  selecting HighActor [1F2E3D | 00010003 | Ilse | {no_edid}] | "
            "InvalidDialogueTargetReason: 0") +
        line("info",
            "[IsTESNPC] switching DialogueTarget model to PlayerDialogueTargetActorBase [2A | 00020003 | Ilse | "
            "IlseBase]") +
        line("info",
            "[InitAnimations] switching facial expression of MenuActor [3B | 00000014 | Player | {no_edid}] to "
            "AnimFaceArchetypeNeutral") +
        line("info",
            "[CopyEquippedArmors] switching MenuModel inventory of Actor [1F2E3D | 00010003 | Ilse | {no_edid}]");
    // The set-up comes twice and is told once with "(2 times)". So is the closed menu, although a
    // line of the face hook stands between its two lines: that line gets no sentence and does not
    // break the count. In the second settings block only the switch goes from 1 to 0, so only that
    // key is named. Code 5 is told as not being in dialogue.
    const auto log = line("info", "[HandleOnPostDataLoad] kPostDataLoad") + summary(1, 0, 1, 1, 1) + setUp + setUp +
        line("error", "[IsTESNPC] exiting | IsMenuOpen") +
        line("info", "[InitAnimations] exiting | MenuModel is invalid: 1") +
        line("error", "[IsTESNPC] exiting | IsMenuOpen") +
        // A game load turns the switch off.
        summary(1, 0, 1, 0, 1) + line("info", "[IsTESNPC] exiting | IsTakeAllButonVisible") + skipping("{unnamed}", 5) +
        line("error", "[IsTESNPC] exiting | PlayerDialogueTarget is nullptr") +
        line("error", "[IsTESNPC] exiting | HighActors.size == 0") +
        "[2026-12-19 07:40:00.000001] [SFSE] [critical] [ID.cpp:88] Address library version mismatch.\nRead-in: "
        "1.14.74.0\r\n";
    const auto story = explain_log(log);
    EXPECT_TRUE(story.readable);
    EXPECT_EQ(story.started, "2026-12-19 07:33:00.123456");
    EXPECT_EQ(story.settings.back(), (std::pair<std::string, int>{ "bLogging", 1 }));
    // The whole text is compared, so a sentence too many, a changed order or a lost count fails
    // here, which the searches for parts in the other tests would let pass.
    EXPECT_EQ(joined(story),
        "The start this log records began at 2026-12-19 07:33:00.123456 (local time).\n"
        "The game loaded its data, and Brevanth began its start-up.\n"
        "Settings in effect: bDialogueTargetMustHaveHumanRace=1, bDialogueTargetMustHaveCrewKeyword=0, "
        "bDialogueTargetMustBePlayerTeammate=1, "
        "bDynamicallySwitchMenuModel=1, bLogging=1.\n"
        "A container menu showed Ilse, with a neutral face, in that actor's armour. Passed over first: Vasco (too far "
        "away: more than 25 units); "
        "Sam Coe (not your teammate, and bDialogueTargetMustBePlayerTeammate=1 asks for one). (2 times)\n"
        "The game set up the menu model while no container menu was open: nothing to do (normal). (2 times)\n"
        "After a game load the settings changed: bDynamicallySwitchMenuModel=0.\n"
        "With bDynamicallySwitchMenuModel=0 Brevanth will do nothing: every container menu shows the player.\n"
        "A container menu showed the player: bDynamicallySwitchMenuModel=0, so Brevanth does nothing.\n"
        "A container menu showed the player: nobody fit. Passed over: the unnamed actor 0001000A (not in dialogue with "
        "you).\n"
        "A container menu showed the player: nobody else was near (no actor in high process).\n"
        "The game stopped with the box: Address library version mismatch.\nRead-in: 1.14.74.0\nWhat to do: install "
        "the address library made for your game version (the installed one is made for the version after "
        "\"Read-in:\").\n");
}

TEST(CheckLog, EveryLogGetsAnAnswer)
{
    struct Case
    {
        // A log, whether it can be read as the plugin's, and what its story must say. An empty or
        // cut log is still readable; only text without a single line of the plugin is not.
        std::string what;
        std::string log;
        bool readable;
        std::vector<std::string> sentences;  // each found in the story, in this order
    };
    const auto start = line("info", "[HandleOnPostDataLoad] kPostDataLoad");
    // The binary case gives its length, 9, because the bytes include zeros at which a C string
    // would end. The log cut in a line has a tail without a line end, told as such and not as a
    // foreign line. In the edited log one foreign line stands between two good ones and is
    // counted, "1 of its 3", while the rest is told as usual.
    const std::vector<Case> cases = {
        { "empty", "", true,
            { "The log is empty: the script extender loaded Brevanth, but the game did not get as far as loading its "
              "data" } },
        { "another program's", "hello\nworld\n", false,
            { "This is not Brevanth's log: none of its 2 lines reads as a line of it." } },
        { "binary", std::string("\0\x01\xff[\r\n]]\0", 9), false, { "This is not Brevanth's log" } },
        { "another logger", "[2026-12-19 07:33:00.1] [Other] [info] [a.cpp:1] hi\r\n", false,
            { "This is not Brevanth's log" } },
        { "cut in a line", start + "[2026-12-19 07:33:00.1] [SFSE] [inf", true,
            { "The log ends in the middle of a line", "No stop is logged" } },
        { "cut in a set-up", start + skipping("Vasco", 4), true,
            { "The log ends during a container menu's set-up.", "No stop is logged" } },
        { "edited lines", start + "garbage\r\n" + line("info", "[IsTESNPC] exiting | IsTakeAllButonVisible"), true,
            { "its take-all button was not visible", "1 of its 3 lines is not a line of Brevanth's log" } },
        { "line ends converted",
            "[2026-12-19 07:33:00.1] [SFSE] [info] [Main.cpp:44] [HandleOnPostDataLoad] kPostDataLoad\n", true,
            { "The game loaded its data" } },
        { "no data loaded", line("warning", "interface definition is out of date"), true,
            { "\"interface definition is out of date\"): usually harmless.",
                "The game did not get as far as loading its data" } },
        { "no settings file",
            start + line("info", "[ReloadSettings] Brevanth.ini doesn't exist") + summary(1, 0, 0, 1, 0) +
                line("info", "[ReloadSettings] logging has been turned off"),
            true,
            { "Brevanth.ini was not found: the defaults held, and logging was turned off.", "Settings in effect:",
                "Logging was turned off (bLogging=0): from here the log says nothing of Brevanth's decisions." } },
        { "a missing game object",
            start + line("error", "[LoadStaticVariables] HumanRace is nullptr") +
                line("error", "[HandleOnPostDataLoad] static variables couldn't be loaded; shutting down"),
            true,
            { "The game stopped with Brevanth's box \"ERROR: LoadStaticVariables()\": a game object Brevanth needs "
              "is missing: the race HumanRace." } },
        { "the listener refused", line("error", "Failed to register messaging listener for SFSE"), true,
            { "The script extender refused Brevanth's listener, so Brevanth did nothing in this start" } },
        { "a chosen actor without a base",
            start +
                line("info",
                    "[IsTESNPC]   --->  selecting HighActor [1 | 2 | Ghost | {no_edid}] | InvalidDialogueTargetReason: "
                    "0") +
                line("error", "[IsTESNPC] exiting | PlayerDialogueTargetActorBase is nullptr"),
            true, { "A container menu showed the player: Ghost was chosen but has no NPC base." } },
        { "damaged descriptors",
            start + line("info", "[IsTESNPC]   --->  skipping HighActor [broken") +
                line("info", "[IsTESNPC]   --->  skipping HighActor ") +
                line("error", "[IsTESNPC] exiting | PlayerDialogueTarget is nullptr"),
            true,
            { "an actor the log does not name (no reason given); an actor the log does not name (no reason given)" } },
        { "unknown reason and line", start + skipping("X", 9) + line("error", "[IsTESNPC] exiting | something new"),
            true,
            { "IsTESNPC wrote a line this brevanth-check does not know: exiting | something new. Passed over before "
              "it: X (reason 9, which" } },
    };
    for (const auto& c : cases) {
        const auto story = explain_log(c.log);
        EXPECT_EQ(story.readable, c.readable) << c.what;
        const auto text = joined(story);
        // Each search starts where the last sentence was found, so the sentences must come in the
        // order listed. If one is missing the place stays, and the others are still looked for.
        std::size_t at = 0;
        for (const auto& sentence : c.sentences) {
            const auto found = text.find(sentence, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": " << sentence << "\nin:\n" << text;
            at = found == std::string::npos ? at : found;
        }
    }
}

TEST(CheckLog, WhetherALogIsTheLastStarts)
{
    using namespace std::chrono_literals;
    // Any fixed time would do, since the judgement rests only on how the other times lie to this
    // one.
    const fs::file_time_type log{ std::chrono::hours(1000) };
    struct Case
    {
        std::string what;
        // Filled by position: the write times of the log, of sfse.txt and of the plugin, whether
        // the extender will load the plugin, whether the log is read-only, and the state of its
        // folder. Either of the last two times may be absent.
        LogTimes times;
        LogAge age;
        std::string why;  // found in the reason
    };
    // Equal times still count as fresh. A plugin one second newer than the log makes it stale, and
    // so does a log or folder that cannot be written, even when the times speak for a fresh one.
    // An extender log 3 hours newer proves nothing either way, so the answer is unknown, with the
    // gap in its reason.
    const std::vector<Case> cases = {
        { "the extender's log older", { log, log - 1min, log - 1h, true }, LogAge::fresh,
            "after the script extender last started the game" },
        { "written in the same moment", { log, log, std::nullopt, true }, LogAge::fresh, "sfse.txt is older" },
        { "the extender refuses Brevanth now", { log, log - 1min, log - 1h, false }, LogAge::stale,
            "will not load Brevanth from this folder" },
        { "the plugin installed after", { log, log - 1min, log + 1s, true }, LogAge::stale,
            "Brevanth.dll was installed after" },
        { "the extender's log newer", { log, log + 3h, log - 1h, true }, LogAge::unknown,
            "written 3 hours after this log's last line" },
        { "no extender log", { log, std::nullopt, std::nullopt, true }, LogAge::unknown,
            "there is no sfse.txt beside it" },
        { "a read-only log", { log, log - 1min, log - 1h, true, true }, LogAge::stale, "the log file is read-only" },
        { "a read-only folder", { log, log - 1min, log - 1h, true, false, LogsFolder::read_only }, LogAge::stale,
            "its folder cannot be written" },
        { "Documents protected", { log, log - 1min, log - 1h, true, false, LogsFolder::documents_protected },
            LogAge::unknown,
            "Windows' protection of Documents (\"Controlled folder access\" in Windows Security) is on" },
    };
    for (const auto& c : cases) {
        const auto found = judge_log_age(c.times);
        EXPECT_EQ(found.age, c.age) << c.what;
        EXPECT_NE(found.why.find(c.why), std::string::npos) << c.what << ": " << found.why;
    }
}
