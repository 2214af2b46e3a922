#pragma once
// brevanth-check: a game folder inspected the way the script extender and the plugin would
// inspect it at the next start, without starting anything. Portable; the shell only supplies
// the log folder.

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
        note,    // worth knowing, does not stop anything
        problem  // what to do follows in the text
    };

    struct Line
    {
        std::string check;  // what was looked at: "game", "platform", "address library", ...
        Status status;
        std::string text;
    };

    enum class Outcome
    {
        starts,
        box,         // the plugin stops the game with a message box
        not_loaded,  // the script extender does not start, or does not load the plugin
        dormant      // the plugin shows a message box, then leaves the game alone: it goes on unhooked
    };

    // What a player reads first: whether Brevanth will run at the next start, in plain words,
    // and the one thing to do first.
    struct Plain
    {
        std::string first;  // one sentence
        std::string todo;   // empty: nothing to do
    };

    struct Verdict
    {
        Outcome outcome{ Outcome::starts };
        std::string text;  // the box's message, or why the plugin will not load
        Plain plain;       // the same in plain words; empty for a start
    };

    struct Setting
    {
        std::string key;
        std::uint8_t value;
    };

    // One hooked call site of the menu-model function as the start-up will find it.
    struct CallSite
    {
        std::string site;   // "138791+0x1B"
        std::string hook;   // "IsTESNPC"
        std::string bytes;  // "E8 12 34 56 78", empty when they lie outside the game's code
        bool hookable;
        std::string text;  // the start-up's log line for a failing site, else empty
    };

    struct Report
    {
        std::filesystem::path game;
        std::vector<Line> lines;
        std::vector<Setting> settings;                 // the five switches at the next load, in reading order
        std::string log;                               // where the log file will be written
        std::optional<std::filesystem::path> logFile;  // that file, when the log folder is known and it is there
        std::vector<CallSite> callSites;               // empty when the hooked function cannot be resolved
        Verdict verdict;
        // Whether the script extender loads Brevanth on this game version at all.
        std::optional<GameSupport> support;
        std::optional<LastStart> lastStart;  // what that log (or one given) tells of the last start
        bool gameFolder{ true };             // false: no Starfield.exe, nothing else looked at
        std::optional<Plain> concern;        // for a start: the first thing that still wants fixing
        bool proton{ false };                // the game lies in a Steam library on Linux: started through Proton
    };

    struct Inputs
    {
        std::filesystem::path game;
        // The plugin's log folder, when the shell can tell it (the Windows build asks the
        // plugin's own SFSE::log::log_directory).
        std::optional<std::filesystem::path> logFolder;
        CodePage codePage;  // the system's ANSI code page, which the script extender's paths must fit
    };

    [[nodiscard]] Report inspect(const Inputs& a_inputs);

    // The first lines in plain words (first_lines), then one line per check ("ok", "note" or
    // "PROBLEM", the check, the text), then the verdict with its details, then the log's story of
    // the last start. Outside a game folder, the first lines alone.
    [[nodiscard]] std::string render_text(const Report& a_report);
    [[nodiscard]] std::string render_json(const Report& a_report);
    [[nodiscard]] std::string verdict_line(const Verdict& a_verdict);

    // One or two lines: will Brevanth run at the next start, and if not (or not cleanly) the one
    // thing to do first; for a clean start, how to start the game.
    [[nodiscard]] std::vector<std::string> first_lines(const Report& a_report);

    // Exit status: 0 when the plugin will start, 1 when not.
    [[nodiscard]] int exit_status(const Report& a_report) noexcept;
}
