// brevanth-check --log: what the story of the last start tells first in the cases players meet,
// what it prints of a hostile log (escaped, bounded), and whether a log is the last start's.

#include "Command.h"
#include "LastStart.h"
#include "LogExplain.h"
#include "PluginLog.h"
#include "PosixFiles.h"

#include "REL/LibraryText.h"
#include "REL/PEImage.h"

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
    // Builds one whole log entry with a fixed time, logger name and source place, so the test logs
    // differ only in level and message. A line feed inside the message stays as it is: the
    // carriage return and line feed at the end close the entry, which is how a box text of two
    // lines remains a single entry.
    std::string line(std::string_view a_level, std::string_view a_message)
    {
        return "[2026-12-19 07:33:00.123456] [SFSE] [" + std::string(a_level) + "] [Main.cpp:48] " +
            std::string(a_message) + "\r\n";
    }

    std::string info(std::string_view a_message) { return line("info", a_message); }

    // The line a start-up begins with. A second one in a log is told as a second copy of the
    // plugin, unless a "start-up already done" line follows it, as two cases of
    // WhatThePlayerReadsFirst show.
    const std::string kStart = info("[HandleOnPostDataLoad] kPostDataLoad");

    // One settings block: the five keys between the opening and the closing marker line, in the
    // order the story is expected to list them. bDynamicallySwitchMenuModel is 1, so set-ups after
    // it are told as showing the chosen actor and not the player.
    std::string summary()
    {
        std::string out = info("[ReloadSettings] reloaded settings >>>>>");
        for (const auto* key : { "bDialogueTargetMustHaveHumanRace: 1", "bDialogueTargetMustHaveCrewKeyword: 0",
                 "bDialogueTargetMustBePlayerTeammate: 0", "bDynamicallySwitchMenuModel: 1", "bLogging: 1" }) {
            out += info(std::string("[ReloadSettings] ") + key);
        }
        return out + info("[ReloadSettings] <<<<< reloaded settings");
    }

    // One set-up that shows Ilse, as one copy of the plugin logs each hook.
    const std::string kSelect = info("[IsTESNPC]   --->  selecting HighActor [1F2E3D | 00010003 | Ilse | {no_edid}] | "
                                     "InvalidDialogueTargetReason: 0") +
        info("[IsTESNPC] switching DialogueTarget model to PlayerDialogueTargetActorBase [2A | 00020003 | Ilse | "
             "IlseBase]");
    // This line names the player's menu actor and not Ilse, so only its place after kSelect ties
    // it to the set-up that shows Ilse.
    const std::string kFace = info("[InitAnimations] switching facial expression of MenuActor [3B | 00000014 | "
                                   "Player | {no_edid}] to AnimFaceArchetypeNeutral");
    // Carries the same descriptor as the selection line in kSelect, which is what the words "in
    // that actor's armour" rest on.
    const std::string kArmour =
        info("[CopyEquippedArmors] switching MenuModel inventory of Actor [1F2E3D | 00010003 | Ilse | {no_edid}]");

    // Puts a line feed after each sentence, so one search can span two neighbouring sentences or
    // check where a sentence ends. WhatItPrintsIsBounded does both.
    std::string joined(const std::vector<std::string>& a_story)
    {
        std::string text;
        for (const auto& sentence : a_story) {
            text += sentence + "\n";
        }
        return text;
    }

    // A scratch folder, removed at the end of the test.
    struct Tree
    {
        // The tick count in the name gives trees made at different moments different folders, so
        // one test does not find the files of another.
        fs::path root = fs::temp_directory_path() /
            ("brevanth-log-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));

        Tree() { fs::create_directories(root); }
        ~Tree()
        {
            // A test may have left Logs without write permission, and the entries of such a folder
            // cannot be removed, so its rights are given back first. The overloads with an error
            // code keep a missing Logs folder or a failed removal from throwing out of the
            // destructor.
            std::error_code error;
            fs::permissions(root / "Logs", fs::perms::owner_all, error);
            fs::remove_all(root, error);
        }
        // Makes the folders on the way, replaces an earlier file of the same name and returns the
        // full path, ready to be handed to the command or the reader.
        fs::path file(const fs::path& a_relative, std::string_view a_text) const
        {
            const auto path = root / a_relative;
            fs::create_directories(path.parent_path());
            // Binary mode keeps line ends exactly as the test wrote them. The stream is a
            // temporary, closed at the end of this statement, so the text is on disk before a
            // caller reads the file or changes its times.
            std::ofstream(path, std::ios::binary) << a_text;
            return path;
        }
    };

    std::pair<int, std::string> run(const std::vector<std::string>& a_args)
    {
        // Capturing starts before the command and ends with GetCapturedStdout. The status is
        // stored first, so that all the output is there when it is collected.
        testing::internal::CaptureStdout();
        const int status = run_command(a_args, Shell{});
        return { status, testing::internal::GetCapturedStdout() };
    }
}

namespace
{
    // The log the plugin's own writer makes, lines laid out as the binding's pattern lays them.
    std::string g_written;

    // Gives each line the plugin's writer hands over the same frame as the hand-made lines. Only
    // the error level keeps its name; every other level is written as info.
    void Written(LogLevel a_level, const std::string& a_line, std::source_location)
    {
        g_written += line(a_level == LogLevel::error ? "error" : "info", a_line);
    }

    // Sends its lines to Written. It stands at namespace scope, as g_written does, so that the
    // case functions below can use it without capturing anything.
    const PluginLog kWriter{ true, &Written };
}

// Lines the plugin's writer makes from the catalogue are told as their sentences, so a catalogue
// change moves both sides alike.
TEST(CheckLogStory, TellsTheLinesOfThePluginsWriter)
{
    using namespace LogCatalogue;
    // One run of the writer and the words its story must hold. Since write is a plain function
    // pointer, a lambda given for it must have no captures.
    struct Case
    {
        std::string what;
        void (*write)();
        std::string told;
    };
    // The number after a descriptor is the reason code: 4 is told as "too far away", and 0 marks
    // the actor that was selected. Descriptors are bracketed fields parted by " | ", and the story
    // takes the third one, the name.
    const std::vector<Case> cases = {
        { "a whole set-up",
            [] {
                kWriter(kSkippingCandidate, "[1 | 2 | Vasco | {no_edid}]", 4u);
                kWriter(kSelectingCandidate, "[1F | 3 | Ilse | {no_edid}]", 0u);
                kWriter(kModelSwitched, "[2A | 4 | Ilse | IlseBase]");
                kWriter(kFaceSwitched, "[3B | 14 | Player | {no_edid}]");
                kWriter(kArmourSwitched, "[1F | 3 | Ilse | {no_edid}]");
            },
            "A container menu showed Ilse, with a neutral face, in that actor's armour. Passed over first: Vasco "
            "(too far away: more than 25 units)." },
        { "no menu open", [] { kWriter(kMenuNotOpen); }, "while no container menu was open" },
        { "the take-all button hidden", [] { kWriter(kTakeAllButtonHidden); }, "its take-all button was not visible" },
        { "no player base", [] { kWriter(kNoPlayerBase); }, "without an NPC base" },
        { "nobody near", [] { kWriter(kNoHighActors); }, "nobody else was near" },
        { "nobody fit", [] { kWriter(kNoDialogueTarget); }, "nobody near fit" },
        { "no target base", [] { kWriter(kNoTargetBase); }, "an actor was chosen but has no NPC base" },
        { "the face hook on no model",
            [] {
                kWriter(kSelectingCandidate, "[1F | 3 | Ilse | {no_edid}]", 0u);
                kWriter(kModelSwitched, "[2A | 4 | Ilse | IlseBase]");
                kWriter(kFaceModelInvalid, 2u);
            },
            "The face hook did not act on that menu model (MenuModel is invalid: 2)." },
        { "the armour hook without its actor", [] { kWriter(kArmourActorMissing); },
            "Brevanth's CopyEquippedArmors stopped early: thePlayerActor is nullptr." },
        { "the file missing", [] { kWriter(kIniMissing); }, "Brevanth.ini was not found" },
        { "logging turned on", [] { kWriter(kLoggingOn); }, "Logging was turned on (bLogging=1)." },
        { "logging turned off", [] { kWriter(kLoggingOff); }, "Logging was turned off (bLogging=0)" },
        { "the settings",
            [] {
                kWriter(kSummaryStart);
                kWriter(kSummarySetting, "bDynamicallySwitchMenuModel", 0u);
                kWriter(kSummaryEnd);
            },
            "Settings in effect: bDynamicallySwitchMenuModel=0." },
        { "a form missing",
            [] {
                kWriter(kFormMissing, "HumanRace");
                kWriter(kStaticFormsFailed);
            },
            "The game stopped with Brevanth's box \"ERROR: LoadStaticVariables()\": a game object Brevanth needs is "
            "missing: the race HumanRace." },
        { "the message sent twice", [] { kWriter(kStartedUpAlready); },
            "The script extender sent its post-data-load message once more" },
    };
    for (const auto& c : cases) {
        // The text is global and outlives a case; without this, a story would also tell the lines
        // of the cases before it.
        g_written.clear();
        // Each case starts with the start-up line, so even a case of one line gives a log with its
        // data loaded, and the same opening sentence can be expected of all of them.
        kWriter(kPostDataLoad);
        c.write();
        const auto story = joined(explain_log(g_written).story);
        EXPECT_NE(story.find("The game loaded its data, and Brevanth began its start-up."), std::string::npos)
            << c.what;
        EXPECT_NE(story.find(c.told), std::string::npos) << c.what << ":\n" << story;
        // "does not know" is how the story speaks of a plugin line it cannot match, so this fails
        // when the catalogue has a line that the teller has no sentence for.
        EXPECT_EQ(story.find("does not know"), std::string::npos) << c.what << ":\n" << story;
    }
}

// What the story tells right after the time it began, and what it never says, for each case.
TEST(CheckLogStory, WhatThePlayerReadsFirst)
{
    // A log with the sentences that must open its story and the words that must not occur anywhere
    // in it. The second list catches a story that is right at first and then contradicts itself,
    // such as a refused listener followed by "did not get as far as loading its data".
    struct Case
    {
        std::string what;
        std::string log;
        std::vector<std::string> first;  // the sentences after the time line, each beginning so, in order
        std::vector<std::string> never;
    };
    // The two-copies log holds two start-up lines with no "already done" line after the second.
    // Its hook lines come doubled: select, select, face, face, armour, armour make one set-up, and
    // the same six again make the second, hence "(2 times)" and not four. With the "already done"
    // line the same two start-up lines are told as one copy that got its message twice. Hook lines
    // doubled under a single start-up line count as one set-up too, and its face is mentioned
    // once.
    const std::vector<Case> cases = {
        { "a refused listener", line("error", "Failed to register messaging listener for SFSE"),
            { "The script extender refused Brevanth's listener, so Brevanth did nothing in this start. It does that "
              "when plugins that come before Brevanth.dll in Data\\SFSE\\Plugins failed to load: its box at the "
              "game's start lists them and asks \"Exit game? (yes highly suggested)\".\nWhat to do: remove those "
              "plugins from Data\\SFSE\\Plugins",
                "The game's post-data-load message did arrive, but Brevanth had no listener to hear it" },
            { "update the script extender", "did not get as far as loading its data" } },
        { "a missing game object",
            kStart + line("error", "[LoadStaticVariables] Crew_CrewTypeCompanion is nullptr") +
                line("error", "[HandleOnPostDataLoad] static variables couldn't be loaded; shutting down"),
            { "The game loaded its data, and Brevanth began its start-up.",
                "The game stopped with Brevanth's box \"ERROR: LoadStaticVariables()\": a game object Brevanth needs "
                "is missing: the crew keyword Crew_CrewTypeCompanion.\nWhat to do: check that the game's master "
                "files are intact" },
            { "set itself up", "is nullptr", "No stop is logged" } },
        { "the player character missing",
            kStart + line("error", "[LoadStaticVariables] PlayerChar is nullptr") +
                line("error", "[HandleOnPostDataLoad] static variables couldn't be loaded; shutting down"),
            { "The game loaded its data",
                "The game stopped with Brevanth's box \"ERROR: LoadStaticVariables()\": a game object Brevanth needs "
                "is missing: the player character (PlayerChar)." },
            { "is nullptr" } },
        { "a version mismatch during the start-up",
            kStart + line("critical", "Address library version mismatch.\nRead-in: 1.14.74.0"),
            { "The game loaded its data, and Brevanth began its start-up.",
                "The game stopped with the box: Address library version mismatch.\nRead-in: 1.14.74.0\nWhat to do: "
                "install the address library made for your game version" },
            { "set itself up", "No stop is logged" } },
        { "two copies",
            kStart + summary() + kStart + summary() + kSelect + kSelect + kFace + kFace + kArmour + kArmour + kSelect +
                kSelect + kFace + kFace + kArmour + kArmour,
            { "Two copies of Brevanth wrote this log (it records two start-ups): the script extender loaded "
              "Brevanth from two files in Data\\SFSE\\Plugins",
                "The game loaded its data, and Brevanth began its start-up.", "Settings in effect:",
                "A container menu showed Ilse, with a neutral face, in that actor's armour. (2 times)",
                "No stop is logged" },
            { "with a neutral face, with a neutral face", "settings were read again" } },
        { "one copy, the message sent twice",
            kStart + summary() + kStart + info("[HandleOnPostDataLoad] exiting | start-up already done") + kSelect,
            { "The game loaded its data", "Settings in effect:",
                "The script extender sent its post-data-load message once more; Brevanth, set up already, changed "
                "nothing (normal).",
                "A container menu showed Ilse." },
            { "copies" } },
        { "one copy, one set-up with its hooks logged twice", kStart + kSelect + kFace + kFace + kArmour,
            { "The game loaded its data", "A container menu showed Ilse, with a neutral face, in that actor's armour.",
                "No stop is logged" },
            { "copies", "with a neutral face, with a neutral face" } },
    };
    for (const auto& c : cases) {
        const auto story = explain_log(c.log);
        // The loop below reads story[i + 1] for each expected sentence, so the story needs one
        // entry more than first has: the time line at index 0. The assertion ends the whole test
        // here instead of letting the loop read past the end.
        ASSERT_GE(story.story.size(), c.first.size() + 1) << c.what << "\n" << joined(story.story);
        EXPECT_TRUE(story.story[0].starts_with("The start this log records began at ")) << c.what;
        // Only beginnings are compared, so a sentence may go on with details the case does not
        // list, while an extra sentence in between still fails because every later index shifts.
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_TRUE(story.story[i + 1].starts_with(c.first[i])) << c.what << ": sentence " << i + 1 << " is\n"
                                                                    << story.story[i + 1] << "\nnot\n"
                                                                    << c.first[i];
        }
        for (const auto& words : c.never) {
            EXPECT_EQ(joined(story.story).find(words), std::string::npos) << c.what << ": says " << words;
        }
    }
}

// Every box the plugin's machinery can stop the game with gets its own fix, not the fallback.
TEST(CheckLogStory, EachBoxGetsItsFix)
{
    // The version the short-file text is built for; the other texts take their own numbers.
    const REL::Version running{ 1, 14, 70, 0 };
    // Apart from the trampoline text, each box text comes from the function or constant in REL
    // that holds it, so a reworded box is tested with its new words. Only the wanted fix is
    // written out here, and just as far as it takes to tell it from the others.
    const std::vector<std::pair<std::string, std::string>> boxes = {
        { REL::database::missing_file_text("Data\\SFSE\\Plugins\\versionlib-1-14-70-0.bin"),
            "install the address library for exactly this game version" },
        { REL::database::version_mismatch_text({ 1, 14, 74, 0 }), "install the address library made for your game" },
        { REL::database::short_file_text("x.bin", running, true), "the file is damaged or cut short" },
        { REL::database::damaged_address_text(1, 2, REL::AddressKind::function, "x.bin"),
            "download the address library again" },
        { REL::database::pointer_size_text(4, "x.bin"), "download the address library again" },
        { std::string(REL::database::kZeroPointerSizeText), "download the address library again" },
        { REL::database::unsupported_format_text(9), "install the current address library" },
        { REL::database::unknown_id_text(138791), "update the address library" },
        { std::string(REL::database::kOpenFailedText), "check that the address library is a readable file" },
        { REL::detail::no_version_resource_text("Starfield.exe"), "verify the game's files in Steam" },
        { REL::detail::bad_product_version_text("it is empty"), "verify the game's files in Steam" },
        { "failed to create trampoline", "restart the game" },
    };
    for (const auto& [box, fix] : boxes) {
        const auto story = explain_log(kStart + line("critical", box));
        // Index 0 is the time and index 1 the start-up sentence that kStart yields, so the box is
        // at 2. With at(), a story that is too short throws instead of reading out of bounds.
        const auto& told = story.story.at(2);
        // Some boxes have several lines. Without a line feed find gives npos, and substr then
        // takes the whole text.
        const auto firstLine = box.substr(0, box.find('\n'));
        EXPECT_TRUE(told.starts_with("The game stopped with the box: " + firstLine)) << told;
        // The leading line feed pins the fix to the advice line of its own, so the same words
        // inside the box text would not pass.
        EXPECT_NE(told.find("\nWhat to do: " + fix), std::string::npos) << told;
    }
}

// Other line ends read as the plugin's own; a UTF-16 file is named as one.
TEST(CheckLogStory, LineEndsAndEncodings)
{
    // The box text holds a bare line feed between its two lines, so this log has both kinds of
    // break: the pair that closes an entry and the single one inside an entry.
    const auto crlf = kStart + summary() + kSelect + kFace +
        line("critical",
            "Address library version mismatch.\n"
            "Read-in: 1.14.74.0");
    const auto told = explain_log(crlf).story;
    // Dropping the character after each carriage return leaves lone carriage returns as line ends.
    // The bare line feed inside the box has no carriage return before it and stays, so the box
    // must still be told with its two lines.
    auto cr = crlf;
    for (auto at = cr.find("\r\n"); at != std::string::npos; at = cr.find("\r\n", at)) {
        cr.erase(at + 1, 1);
    }
    EXPECT_EQ(explain_log(cr).story, told);

    // Widens each byte to a two-byte unit, which is valid UTF-16 because this log is pure ASCII.
    // For big-endian the zero byte comes first, so '[' becomes 00 5B, and for little-endian 5B 00.
    const auto utf16 = [&](bool a_big, bool a_mark) {
        std::string out = a_mark ? (a_big ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (const char c : crlf) {
            // The braces build a string from two characters. A C string would end at the zero byte
            // and lose it.
            out += a_big ? std::string{ '\0', c } : std::string{ c, '\0' };
        }
        return out;
    };
    // All four mixes of byte order and mark. Without a mark nothing but the zero bytes shows the
    // encoding, and the answer must still be the single sentence that names it.
    for (const auto& [big, mark] : { std::pair{ false, true }, { true, true }, { false, false }, { true, false } }) {
        const auto story = explain_log(utf16(big, mark));
        EXPECT_FALSE(story.readable);
        ASSERT_EQ(story.story.size(), 1u);
        EXPECT_TRUE(story.story[0].starts_with("This file is UTF-16 text")) << story.story[0];
    }
    // A byte-order mark of UTF-8 an editor put before the first line.
    EXPECT_EQ(explain_log("\xEF\xBB\xBF" + crlf).story, told);
}

// Reading stopped early by the check's limit or a system failure is told as neither an abrupt game
// end nor an unreadable line.
TEST(CheckLogStory, ReadingThatStoppedEarly)
{
    struct Case
    {
        std::string what;
        // How reading ended: first the number of bytes at which the check's limit cut it, then the
        // text of a read error. 64u << 20 is 67,108,864 bytes, told as 64 MiB.
        LogEnd end;
        std::string last;
    };
    const std::vector<Case> cases = {
        { "the check's limit", { 64u << 20, std::nullopt },
            "brevanth-check read only the first 64 MiB of this file, its limit for the log of one start: the story "
            "stops there." },
        { "a read error", { std::nullopt, "Input/output error" },
            "Reading the file failed after 3 lines: Input/output error. The story stops there." },
    };
    for (const auto& c : cases) {
        LogTeller teller;
        // The frame of a line takes 57 characters, so a cut at 60 falls just after "[Is" in the
        // function's name. The teller has to keep that rest and join it to the next piece, or the
        // selection line would be lost as two unreadable halves.
        teller.read(kStart + kSelect.substr(0, 60));
        // Three lines are complete by now, the start-up line and the two of kSelect, and the read
        // error's sentence counts exactly those. The unfinished tail is not counted.
        teller.read(kSelect.substr(60) + "[2026-12-19 07:33:00.1] [SFSE] [inf");
        const auto story = teller.finish(c.end).story;
        EXPECT_EQ(story.back(), c.last) << c.what;
        const auto text = joined(story);
        // Each of these would blame the game or the log for a cut the reader made: an abrupt end,
        // a broken line, a missing stop, or a set-up left open.
        for (const auto* never : { "ended abruptly", "not a line of", "No stop is logged", "during a container" }) {
            EXPECT_EQ(text.find(never), std::string::npos) << c.what << ": " << never << "\n" << text;
        }
    }
    // The 64 MiB in the answer come from the LogEnd given to finish, not from the 1,000 bytes read
    // here, so the case needs no large input.
    LogTeller endless;
    endless.read(std::string(1000, '\0'));
    EXPECT_EQ(endless.finish({ 64u << 20, std::nullopt }).story.front(),
        "This is not Brevanth's log: its first 64 MiB hold no line end.");
    // Nothing was read before the failure, so the sentence leaves out "after ... lines" and a
    // first one says that there is nothing to tell.
    LogTeller nothing;
    EXPECT_EQ(nothing.finish({ std::nullopt, "Input/output error" }).story,
        (std::vector<std::string>{ "Nothing of this file could be read.",
            "Reading the file failed: Input/output error. The story stops there." }));
}

// A log larger than the check reads, from the file: its beginning is told, the cut said as the check's.
TEST(CheckLogFile, ALogLargerThanTheCheckReads)
{
    Tree tree;
    std::string log = kStart;
    // Whole set-ups are added until the size is past 64 MiB, so the log ends just beyond the limit
    // and the cut is the reader's alone.
    while (log.size() <= (64u << 20)) {
        log += kSelect + kFace + kArmour;
    }
    const auto read = read_last_start(tree.file("big.log", log), nullptr, true);
    // The story is reached through this optional, so the test must stop here if there is none.
    ASSERT_TRUE(read.start);
    const auto& story = read.start->story.story;
    EXPECT_EQ(story.back(),
        "brevanth-check read only the first 64 MiB of this file, its limit for the log of one "
        "start: the story stops there.");
    EXPECT_EQ(joined(story).find("abruptly"), std::string::npos);
}

// Files that are no log to read each get their own prompt answer; only a missing one "does not exist".
TEST(CheckLogFile, FilesThatCannotBeTold)
{
    Tree tree;
    // Each link names the other, and a link may be made before its target exists. Following either
    // never ends at a file, which must be told apart from a file that is not there.
    fs::create_symlink(tree.root / "b.log", tree.root / "a.log");
    fs::create_symlink(tree.root / "a.log", tree.root / "b.log");
    struct Case
    {
        std::string what;
        fs::path file;
        std::string error;
    };
    std::vector<Case> cases = {
        { "a link in a loop", tree.root / "a.log", "cannot be reached: it is a loop of symbolic links" },
        { "nothing there", tree.root / "none.log", "does not exist" },
    };
    // Files the system makes as they are read: /proc/kmsg waits for the kernel, /proc/self/mem fails.
    for (const auto* system : { "/proc/kmsg", "/proc/self/mem" }) {
        // A system without /proc lacks these two, and they would then be told as missing, so they
        // join the cases only where they exist.
        if (fs::exists(system)) {
            cases.push_back({ system, system,
                "is a file the system makes as it is read (in /proc or /sys), not a log: it is not read" });
        }
    }
    for (const auto& c : cases) {
        const auto [status, out] = run({ "--json", "--log", c.file.string() });
        // Status 2 means the command could not do what was asked. The error under --json is the
        // path as given, a space and the reason.
        EXPECT_EQ(status, 2) << c.what;
        EXPECT_EQ(nlohmann::json::parse(out)["error"], c.file.string() + " " + c.error) << c.what;
    }
    // An empty file is an empty log.
    const auto [status, out] = run({ "--log", tree.file("empty.log", "").string() });
    // An empty file is an answer and not an error: the status is 0 and the story says what an
    // empty log means.
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("The log is empty"), std::string::npos) << out;
}

// Text from the log reaches the terminal and the JSON escaped, wherever the story quotes it.
TEST(CheckLogStory, ControlsFromTheLogAreEscaped)
{
    struct Case
    {
        std::string what;
        std::string log;
        std::string shown;  // found in the story
    };
    // The escape sequence that clears a terminal, the bell, the delete character, then in UTF-8
    // the control character U+009B, which opens a control sequence, and U+202E, which turns the
    // direction of the text round.
    const std::string controls = "\x1b[2J\x07\x7f\xC2\x9B\xE2\x80\xAE";
    // Escaping goes byte by byte with lower-case digits, so U+202E becomes three escapes. The
    // "[2J" after the escape character is printable and stays.
    const std::string escaped = "\\x1b[2J\\x07\\x7f\\xc2\\x9b\\xe2\\x80\\xae";
    // Each case puts the same characters into another place the story quotes from. In the box case
    // the line feed between the two halves must stay a real line break while everything round it
    // is escaped.
    const std::vector<Case> cases = {
        { "the time field", "[" + controls + "] [SFSE] [info] [Main.cpp:48] [HandleOnPostDataLoad] kPostDataLoad\r\n",
            "began at " + escaped + " (local time)" },
        { "an actor's name",
            kStart +
                info("[IsTESNPC] switching DialogueTarget model to PlayerDialogueTargetActorBase [2A | 00020003 | " +
                    controls + " | IlseBase]"),
            "A container menu showed " + escaped },
        { "a box's text", kStart + line("critical", "Stop " + controls + "\n" + controls),
            "The game stopped with the box: Stop " + escaped + "\n" + escaped + "\nWhat to do:" },
        { "an unknown line", kStart + info("[IsTESNPC] " + controls), "does not know: " + escaped },
        { "a machinery error", kStart + line("error", controls), "The log has the error: " + escaped },
        { "a settings key",
            kStart + info("[ReloadSettings] reloaded settings >>>>>") + info("[ReloadSettings] " + controls + ": 1") +
                info("[ReloadSettings] <<<<< reloaded settings"),
            "Settings in effect: " + escaped + "=1." },
    };
    Tree tree;
    for (const auto& c : cases) {
        const auto file = tree.file("controls.log", c.log);
        // The raw bytes must be absent from both forms of output. The wanted text is looked for in
        // the JSON form only.
        for (const bool json : { false, true }) {
            auto args = std::vector<std::string>{ "--log", file.string() };
            if (json) {
                args.insert(args.begin(), "--json");
            }
            const auto [status, out] = run(args);
            for (const auto* raw : { "\x1b", "\x07", "\x7f", "\xC2\x9B", "\xE2\x80\xAE" }) {
                EXPECT_EQ(out.find(raw), std::string::npos) << c.what << (json ? " (json)" : "") << "\n" << out;
            }
            if (json) {
                // Parsing undoes JSON's own escaping, which doubles each backslash in the output,
                // so the story can be compared with the text as the teller made it.
                const auto report = nlohmann::json::parse(out);
                EXPECT_NE(joined(report["story"].get<std::vector<std::string>>()).find(c.shown), std::string::npos)
                    << c.what << "\n"
                    << out;
            }
        }
    }
}

// Huge logs give a readable story, the same whether read whole or a piece at a time.
TEST(CheckLogStory, WhatItPrintsIsBounded)
{
    struct Case
    {
        std::string what;
        std::string log;
        std::string found;  // in the story
    };
    // Seven names in turn mean that no two neighbouring set-ups are alike, so they do not fold
    // into one sentence with a count and the limit on the number of sentences has to act.
    std::string setups = kStart;
    for (int i = 0; i < 1000000; ++i) {
        setups += info("[IsTESNPC] switching DialogueTarget model to PlayerDialogueTargetActorBase [2A | 1 | Actor" +
            std::to_string(i % 7) + " | IlseBase]");
    }
    // One selection followed by 200,000 face lines is still a single set-up. The expected text
    // ends right after "with a neutral face", so the phrase must not pile up.
    std::string hooks = kStart + kSelect;
    for (int i = 0; i < 200000; ++i) {
        hooks += kFace;
    }
    // Of the 100,000 actors passed over, 10 are told by name, which leaves the "99990 more"
    // expected below. The closing error line ends the set-up, so the list belongs to a menu that
    // showed the player.
    std::string skips = kStart;
    for (int i = 0; i < 100000; ++i) {
        skips +=
            info("[IsTESNPC]   --->  skipping HighActor [1 | 2 | Vasco | {no_edid}] | InvalidDialogueTargetReason: 4");
    }
    skips += line("error", "[IsTESNPC] exiting | PlayerDialogueTarget is nullptr");
    // The fourth case has a message of 1,048,576 letters, which is still read and told cut short
    // with its size. The fifth has five times as many: that line is not read as one of the log,
    // and counts as the 1 unreadable line of 3, while the line after it must be told as usual.
    const std::vector<Case> cases = {
        { "a million set-ups", setups, "more sentences like those above and below are left out here" },
        { "endless face hooks", hooks, "A container menu showed Ilse, with a neutral face.\n" },
        { "a set-up passing over many", skips, "; and 99990 more." },
        { "one line of a mebibyte", kStart + info("[IsTESNPC] " + std::string(1u << 20, 'x')), "… 1,048,576 bytes" },
        { "a line longer than any the plugin writes",
            kStart + info("[IsTESNPC] " + std::string(5u << 20, 'x')) +
                line("error", "[IsTESNPC] exiting | IsMenuOpen"),
            "no container menu was open: nothing to do (normal).\n1 of its 3 lines is not a line of Brevanth's log" },
    };
    for (const auto& c : cases) {
        const auto story = explain_log(c.log).story;
        const auto text = joined(story);
        // 16,384 bytes and 110 sentences hold for all the cases, whatever the size of the log.
        EXPECT_LT(text.size(), 16u << 10) << c.what;
        EXPECT_LE(story.size(), 110u) << c.what;
        EXPECT_NE(text.find(c.found), std::string::npos) << c.what << "\n" << text.substr(0, 2000);
        // Read as the check reads a file, a piece at a time, it is the same story.
        LogTeller pieces;
        // Pieces of 64 KiB cut lines at arbitrary places, and the longest line here spans about
        // eighty of them. For the last piece substr stops at the end of the text.
        for (std::size_t at = 0; at < c.log.size(); at += 64u << 10) {
            pieces.read(std::string_view(c.log).substr(at, 64u << 10));
        }
        EXPECT_EQ(pieces.finish().story, story) << c.what;
    }
}

// Whether the log is the last start's when the plugin was unzipped after it with its zip time, and
// when the log or its folder cannot be written.
TEST(CheckLogAge, APluginUnzippedAfterTheLogAndAReadOnlyLog)
{
    Tree tree;
    const auto game = tree.root / "game";
    const auto dll = tree.file("game/Data/SFSE/Plugins/Brevanth.dll", "MZ");
    const auto file = tree.file("Logs/Brevanth - SFSE Plugin by Oskelind.log", kStart);
    tree.file("Logs/sfse.txt", "");
    // The log's own write time is the fixed point for the other times, so the result does not
    // depend on how long the test takes to set up.
    const auto now = fs::last_write_time(file);
    // The extender's log is a minute older than the plugin's, the usual order of a start, so this
    // pair speaks for a fresh log and only the plugin or the rights can change that.
    fs::last_write_time(tree.root / "Logs" / "sfse.txt", now - std::chrono::minutes(1));
    // Unzipped a minute after the log was written, with the write time it had in the zip, a day earlier.
    fs::last_write_time(dll, now - std::chrono::hours(24));
    // The plugin's write time is 24 hours before the log, and the query says the file changed 24
    // hours and 1 minute after that, so it came here 1 minute after the log. Without the query
    // only the old write time is seen, and the log counts as fresh.
    LogQueries unzipped;
    unzipped.changedAfterWrite = [](const fs::path&) {
        return std::chrono::nanoseconds(std::chrono::hours(24) + std::chrono::minutes(1));
    };
    // Reads the log anew at each call, so the answers differ only by the queries handed in.
    const auto age = [&](const LogQueries& a_queries) {
        return read_last_start(file, &game, true, a_queries).start->age->age;
    };
    EXPECT_EQ(age({}), LogAge::fresh);
    EXPECT_EQ(age(unzipped), LogAge::stale);

    LogQueries folder;
    // Stands in for the system's answer and checks on the way that it is asked about the folder
    // the log lies in. A log that cannot be written now cannot show the last start, hence stale.
    folder.logsFolder = [&](const fs::path& a_folder) {
        EXPECT_EQ(a_folder, file.parent_path());
        return LogsFolder::read_only;
    };
    EXPECT_EQ(age(folder), LogAge::stale);

    // Here the file itself loses its write permission, and the default queries are used. Removing
    // the tree still works, since on Linux that needs write permission on the folder and not on
    // the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto read = read_last_start(file, &game, true);
    EXPECT_EQ(read.start->age->age, LogAge::stale);
    EXPECT_NE(read.start->age->why.find("the log file is read-only"), std::string::npos);
}

// What Linux tells: a file whose write time was set back (as unzipping does) changed here since;
// whether a folder is writable.
TEST(CheckLogAge, WhatLinuxTellsOfTheFiles)
{
    Tree tree;
    const auto queries = posix_log_queries();
    const auto dll = tree.file("Brevanth.dll", "MZ");
    // Setting the write time back is itself a change, and Linux stamps that with the present time,
    // which a program cannot set back this way. The gap between the two times is therefore about
    // 24 hours.
    fs::last_write_time(dll, fs::last_write_time(dll) - std::chrono::hours(24));
    const auto later = queries.changedAfterWrite(dll);
    ASSERT_TRUE(later);
    // An hour of slack keeps the test from depending on the exact gap.
    EXPECT_GT(*later, std::chrono::hours(23));
    // A file that is not there gives no value, which differs from a gap of zero.
    EXPECT_FALSE(queries.changedAfterWrite(tree.root / "none"));

    const auto logs = tree.root / "Logs";
    fs::create_directories(logs);
    EXPECT_EQ(queries.logsFolder(logs), LogsFolder::writable);
    // Read and enter for everybody, write for nobody. The Tree's destructor gives the rights back
    // before it removes the folder.
    fs::permissions(logs,
        fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
            fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(queries.logsFolder(logs), LogsFolder::read_only);
}
