#pragma once
// brevanth-check's core: a game folder judged as the script extender and the plugin will meet it
// at the next start, without starting anything. The shell only supplies the log folder.

#include "CodePage.h"
#include "GameSupport.h"
#include "LastStart.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace check
{
    enum class Status
    {
        ok,
        note,    // stops nothing
        problem  // the text says what to do
    };

    struct Line
    {
        std::string check;  // "game", "platform", "address library", ...
        Status status;
        std::string text;
    };

    enum class Outcome
    {
        starts,
        box,         // the plugin stops the game with a message box
        not_loaded,  // the script extender does not start, or does not load the plugin
        dormant      // the plugin shows a message box, then the game goes on unhooked
    };

    // What a player reads first: whether Brevanth will run, and the one thing to do first.
    struct Plain
    {
        std::string first;  // one sentence
        std::string todo;   // empty: nothing to do
    };

    struct Verdict
    {
        Outcome outcome{ Outcome::starts };
        std::string text;  // the box's message, or why the plugin will not load
        Plain plain;       // empty for a start
    };

    struct Setting
    {
        std::string key;
        std::uint8_t value;
    };

    struct CallSite
    {
        std::string site;   // "138791+0x1B"
        std::string hook;   // "IsTESNPC"
        std::string bytes;  // "E8 12 34 56 78", empty outside the game's code
        bool hookable;
        std::string text;  // the start-up's log line for a failing site
    };

    struct Report
    {
        std::filesystem::path game;
        std::vector<Line> lines;
        std::vector<Setting> settings;                 // at the next load, in reading order
        std::string log;                               // where the log file will be written
        std::optional<std::filesystem::path> logFile;  // when the log folder is known and it is there
        std::vector<CallSite> callSites;               // empty when the hooked function cannot be resolved
        Verdict verdict;
        // Whether the extender loads Brevanth on this game version at all.
        std::optional<GameSupport> support;
        std::optional<LastStart> lastStart;  // from that log, or one given
        bool gameFolder{ true };             // false: no Starfield.exe, nothing else looked at
        std::optional<Plain> concern;        // for a start: the first thing that still wants fixing
        bool proton{ false };                // in a Steam library on Linux
    };

    struct Inputs
    {
        std::filesystem::path game;
        // When the shell can tell it (on Windows, SFSE::log::log_directory, as the plugin asks).
        std::optional<std::filesystem::path> logFolder;
        CodePage codePage;  // the extender's paths must fit the system's ANSI code page
    };

    [[nodiscard]] Report inspect(const Inputs& a_inputs);

    // first_lines, a line per check, the verdict, the log's story of the last start. Outside a
    // game folder, first_lines alone.
    [[nodiscard]] std::string render_text(const Report& a_report);
    [[nodiscard]] std::string render_json(const Report& a_report);
    [[nodiscard]] std::string verdict_line(const Verdict& a_verdict);

    // One or two lines: will Brevanth run, and if not cleanly, the one thing to do first; for a
    // clean start, how to start the game.
    [[nodiscard]] std::vector<std::string> first_lines(const Report& a_report);

    // 0 when the plugin will start, else 1.
    [[nodiscard]] int exit_status(const Report& a_report) noexcept;
}
