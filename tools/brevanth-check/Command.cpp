/*
 * Turns the command line into one of three results: the help or a usage error, the story of a
 * single log file, or a full report on a game folder. For a report, the folder is located first,
 * then the log folder is settled, inspect() judges the game, and the Proton hint and the last
 * start are added to what it returned. Rendering comes last, because it reads those additions.
 * Exit status 2 is kept for bad usage, and exceptions end in run_command(), which turns them into
 * status 1.
 */
#include "Command.h"

#include "Check.h"
#include "GameFolder.h"
#include "JsonText.h"
#include "LastStart.h"
#include "PathText.h"

#include "REL/LibraryFile.h"
#include "REL/ShownText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        // Shared by both forms of a usage error: a field of the JSON object, or the second line on
        // stderr.
        constexpr std::string_view kUsage = "usage: brevanth-check [--json] [--log [FILE]] [GAME]";

        // Printed as it stands by --help. It spells out the argument rules of parse_and_run() and
        // the exit statuses, so a change to either has to be made here too.
        constexpr std::string_view kHelp =
            R"(usage: brevanth-check [--json] [--log [FILE]] [GAME]

Inspects a Starfield game folder the way the script extender and Brevanth would at the next
start, without starting anything. GAME is the game folder or any file or folder inside it
(Starfield.exe, or a file dropped on the program): the check walks up to the folder that holds
Starfield.exe. Without GAME it starts from the current folder (Data\SFSE\Plugins, say); the
Linux build then also looks in the Steam libraries listed in
~/.steam/steam/steamapps/libraryfolders.vdf (an SD card's too). Files are found without regard to
letter case, as Windows and Proton find them. Outside any game folder it says only that, and how
to run it. It looks at:
  Starfield.exe and its product version; the platform (Steam: steam_api64.dll; otherwise
  Microsoft Store, where the script extender does not start);
  whether the game folder's path fits the ANSI code page the script extender's file functions
  use (the Windows build asks Windows; the Linux build assumes 1252);
  the script extender (sfse_loader.exe, sfse_A_B_C.dll for the game version, and their
  versions when their version resources tell them);
  folders on the way to Data\SFSE\Plugins whose names differ only in letter case;
  Data\SFSE\Plugins\Brevanth.dll (an x64 image exporting SFSEPlugin_Load; when it is missing,
  a Brevanth.dll elsewhere below the game folder is named with where to move it, and so are a
  misplaced Brevanth.ini, Brevanth.ini.txt and address library; every second copy the
  extender's *.dll pattern loads, Brevanth.dll_old too, is named) and its version record,
  judged by the script extender's checks in its order: record version not 0, a name,
  independence of the game version, the file versionlib-A-B-C-0.bin it looks for when the
  record says the address library is used, the game versions listed (consulted only when the
  record is not independent), the script extender version asked for (at most the installed
  sfse_A_B_C.dll's, or 0.2.13.0 when it tells none); the first that fails is the text the
  script extender refuses Brevanth with;
  the address library Brevanth opens, Data\SFSE\Plugins\versionlib-A-B-C-D.bin (-1.bin on
  the Microsoft Store): its header, its entries, and every identifier Brevanth resolves;
  Data\SFSE\Plugins\Brevanth.ini: the value each switch takes at the next load, keys ignored;
  where the log is written: the Windows build asks Windows for the Documents folder; the Linux
  build finds the game's Proton prefix beside its Steam library
  (steamapps/compatdata/1716740/pfx/drive_c/users/steamuser/Documents), and elsewhere names
  the folder in words. Under Proton it also says how to start the game through sfse_loader.exe.

First come one or two lines in plain words: whether Brevanth will run at the next start, and
the one thing to do first (for a clean start, how to start the game). On game versions 1.15.216
and 1.15.222 that is always "Brevanth 3.0 cannot run on this version of the game", with the
choices. Then each check prints one line: "ok", "note" or "PROBLEM" with what to do; after the
first that stops the start, only Brevanth.dll, its record, the settings and the log are checked.
When Brevanth will not start cleanly, the details of the verdict follow the checks, a line that begins
"Brevanth will not load: <why>" (for a refused record, "the script extender refuses it: <its
text>"), "the game will stop with the box: <its message>" (the message may run over several
lines; the box puts the plugin's source location before it), or, for call sites Brevanth was not
made for, "Brevanth will leave the game alone after the box: <its message>".

Then, when the log is there, what it tells of the last start. First whether it is that start's
log at all, since a start in which the script extender refuses Brevanth leaves the old log:
it is not when the verdict says Brevanth will not load, when the log file or its folder is
read-only, or when Brevanth.dll was put in place after the log (by its last change on this
disk, since unzipping restores a file's archived write time); it may not be when Windows'
protection of Documents is on; it is when the script extender's own log sfse.txt beside it is
older than the log; otherwise it may not be. Then the settings in effect, each container menu's
set-up (who was shown, or why each actor was passed over), the boxes with what to do about
each, and the stop. Text quoted from the log has its control characters escaped; a long log is
told from its beginning and its end, and no more than its first 64 MiB are read.

  --json        the same report as one JSON object (usage errors too: {"error", "usage"}); a
                byte of a path that is no part of UTF-8 is written as \udc80 to \udcff
  --log [FILE]  tell the log FILE (the argument after --log, unless it is a folder) in place
                of the game folder's; alone, FILE is checked without a game folder, and so
                is a GAME that is a .log file outside any game folder (a log dropped on it)
  --help        this text

Exit status: 0 Brevanth will start, 1 it will not, 2 bad usage. For --log FILE alone: 0 when
the file reads as Brevanth's log, 1 when not.

Started on Windows by a double-click (in a console of its own), it waits for Enter before the
window closes.
)";

        // Goes through char8_t because a path built from plain chars is read in the system's
        // narrow encoding on Windows, which would garble UTF-8 arguments outside ASCII.
        fs::path utf8_path(std::string_view a_text) { return fs::path(std::u8string(a_text.begin(), a_text.end())); }

        // Takes the error_code overload, so a path that cannot be examined counts as no folder
        // instead of throwing.
        bool is_folder(const fs::path& a_path)
        {
            std::error_code error;
            return fs::is_directory(a_path, error);
        }

        // False for a path that does not exist and also for one whose look-up fails; unusable()
        // tells the two apart for the message.
        bool present(const fs::path& a_path)
        {
            std::error_code error;
            return fs::exists(a_path, error);
        }

        // Missing, unreachable (a loop of links, a path too long) or no file.
        std::string unusable(const std::string& a_given)
        {
            const auto path = utf8_path(a_given);
            // Asked before present(), which would report an unreachable path as one that does not
            // exist.
            if (const auto why = REL::database::unreachable_reason(path); !why.empty()) {
                return fmt::format("{} cannot be reached: {}", a_given, why);
            }
            return a_given + (present(path) ? " is not a file" : " does not exist");
        }

        // An empty logFile covers both no --log at all and --log without a file; either way the
        // game folder's own log is told.
        struct Options
        {
            bool json{ false };
            std::optional<std::string> logFile;
            std::optional<std::string> game;
        };

        // Callers return its value directly as the exit status. With --json the error goes to
        // stdout, so a program reading that stream still gets one JSON object; otherwise stdout
        // stays empty and the text goes to stderr.
        int usage_error(bool a_json, const std::string& a_why)
        {
            if (a_json) {
                const nlohmann::ordered_json out = { { "error", a_why }, { "usage", kUsage } };
                std::cout << json_text(out);
            } else {
                std::cerr << "brevanth-check: " << REL::shown_text(a_why, std::string::npos) << "\n"
                          << kUsage << " (--help for more)\n";
            }
            return 2;
        }

        // Has Steam start the extender's loader in place of the game.
        constexpr std::string_view kProtonLaunch =
            R"(bash -c 'exec "${@/Starfield.exe/sfse_loader.exe}"' -- %command%)";

        // With a line saying how it was found when that is not plain.
        fs::path locate(const Options& a_options, const Shell& a_shell, std::vector<Line>& a_found)
        {
            // The current folder stands in for a missing GAME. This overload of current_path()
            // throws when it fails, and run_command() reports that.
            const auto start = a_options.game ? utf8_path(*a_options.game) : fs::current_path();
            if (const auto game = game_folder_of(start)) {
                std::error_code error;
                // The line is added when the walk up ended somewhere other than the start, as for
                // a file dropped from Data\SFSE\Plugins. A failed comparison gives false, so the
                // line is then shown as well.
                if (!fs::equivalent(*game, start, error)) {
                    a_found.push_back({ "game folder", Status::ok,
                        fmt::format("{} holds Starfield.exe, above {}", utf8(*game), utf8(start)) });
                }
                return *game;
            }
            // The libraries are searched just for a start without GAME: a folder the user named is
            // never swapped for an installed game elsewhere.
            if (!a_options.game && a_shell.steam) {
                const auto [games, problem] = steam_game_folders(*a_shell.steam);
                // Reported even when games were found, since a problem in one place does not rule
                // out a find in another.
                if (!problem.empty()) {
                    a_found.push_back({ "game folder", Status::note, problem });
                }
                // The first game is taken. With two found, the line ends in "(of 2; give the
                // folder to check another)", so the choice is visible.
                if (!games.empty()) {
                    a_found.push_back({ "game folder", Status::ok,
                        fmt::format("{} found in the Steam libraries of {}{}", utf8(games.front()),
                            utf8(*a_shell.steam),
                            games.size() > 1 ? fmt::format(" (of {}; give the folder to check another)", games.size())
                                             : std::string()) });
                    return games.front();
                }
            }
            // No game was found, yet inspect() still needs a folder to judge: a file is replaced
            // by its parent, and the report then says that this is no game folder.
            return is_folder(start) ? start : start.parent_path();
        }

        // Needs logFile to be set, as it is dereferenced unchecked; parse_and_run() calls it under
        // that condition.
        int explain_only(const Options& a_options)
        {
            // There is no game folder to compare the log with, hence the null, and no verdict
            // either, so the plugin is taken as one that loads.
            const auto read = read_last_start(utf8_path(*a_options.logFile), nullptr, true);
            if (!read.start) {
                return usage_error(a_options.json, *a_options.logFile + " " + read.whyNot);
            }
            const auto& start = read.start;
            if (a_options.json) {
                std::cout << json_text(last_start_json(*start));
            } else {
                std::cout << last_start_text(*start);
            }
            // A file that could not be read has already left with 2. Here 1 means it was read but
            // its content is not recognised as the plugin's log.
            return start->story.readable ? 0 : 1;
        }

        int parse_and_run(const std::vector<std::string>& a_args, const Shell& a_shell)
        {
            Options options;
            // Looked up ahead of the loop so that an error in an earlier argument is already
            // reported in the right form: "--bogus --json" gives its error as JSON.
            options.json = std::find(a_args.begin(), a_args.end(), "--json") != a_args.end();
            for (std::size_t i = 0; i < a_args.size(); ++i) {
                const auto& arg = a_args[i];
                // Arguments are taken in order, so help wins over whatever follows it, while a bad
                // option before it has already returned 2.
                if (arg == "--help" || arg == "-h") {
                    std::cout << kHelp;
                    return 0;
                }
                if (arg == "--json") {
                    continue;
                }
                if (arg == "--log") {
                    // Alone, the game folder's log, as by default.
                    if (i + 1 < a_args.size() && !a_args[i + 1].starts_with("-") &&
                        !is_folder(utf8_path(a_args[i + 1]))) {
                        // The increment consumes the file so the loop does not take it for GAME.
                        // With "--log old.log Game", old.log becomes the log and Game the folder;
                        // with "--log Game", where Game is a folder, nothing is consumed and the
                        // next round reads it as GAME.
                        options.logFile = a_args[++i];
                    }
                } else if (arg.starts_with("-")) {
                    return usage_error(options.json, "unknown option " + arg);
                } else if (options.game) {
                    return usage_error(options.json, "one game folder only; " + arg + " is a second");
                } else {
                    options.game = arg;
                }
            }
            // Stops a mistyped GAME here; otherwise locate() could fall back to its parent folder
            // and the report would be about a place the user did not name.
            if (options.game && !present(utf8_path(*options.game))) {
                return usage_error(options.json, unusable(*options.game));
            }
            // A log dropped on the program, outside any game folder, is told as with --log.
            if (options.game && !options.logFile && !game_folder_of(utf8_path(*options.game)) &&
                !is_folder(utf8_path(*options.game)) && utf8_path(*options.game).extension() == ".log") {
                // Moves the path over and empties game in one step, which is what lets the next
                // test choose explain_only().
                options.logFile = std::exchange(options.game, std::nullopt);
            }
            // A log named without GAME is told by itself: neither the current folder nor the Steam
            // libraries are searched for a game.
            if (options.logFile && !options.game) {
                return explain_only(options);
            }

            // Collects what locate() has to say before there is a report; these lines are later
            // put in front of the checks.
            std::vector<Line> found;
            const auto folder = normal_path(locate(options, a_shell, found));
            auto logFolder = a_shell.logFolder;
            // The shell's own answer comes first, and a Proton prefix is looked for only when it
            // has none. Finding one also marks the game as running under Proton further down.
            const auto documents = logFolder ? std::nullopt : proton_documents(folder);
            if (documents) {
                logFolder = find_path(*documents, kLogFolder);
            }
            // The log folder has to be settled by now, since inspect() derives the report's log
            // file from it.
            auto report = inspect({ folder, logFolder, a_shell.codePage });
            report.lines.insert(report.lines.begin(), found.begin(), found.end());
            report.proton = documents.has_value();
            if (documents && report.gameFolder) {
                // In the quoted command, bash takes the "--" as $0, so the game's command line
                // starts at $1 and none of it is lost. The substitution then replaces
                // Starfield.exe in each argument, and exec runs the result.
                report.lines.push_back({ "launch", Status::note,
                    fmt::format("under Proton, Steam starts Starfield.exe itself: to start the game through "
                                "sfse_loader.exe, set the game's "
                                "launch options in Steam (Properties, General) to: {}",
                        kProtonLaunch) });
            }
            // A start that ends in a box or goes dormant still counts as loading, because the
            // plugin itself shows that box; only not_loaded means it never ran.
            const bool loads = report.verdict.outcome != Outcome::not_loaded;
            if (options.logFile) {
                const auto file = utf8_path(*options.logFile);
                std::error_code error;
                // Whether the named file is the log this game writes. If the comparison fails, it
                // is treated as a foreign log.
                const bool same = report.logFile && fs::equivalent(*report.logFile, file, error);
                // The game folder is passed only for the game's own log. For a log from elsewhere,
                // the state of this folder says nothing about the start it records.
                auto read = read_last_start(file, same ? &folder : nullptr, loads, a_shell.files);
                if (!read.start) {
                    // A file the user asked for and that cannot be read is a usage error, and the
                    // finished report is dropped. The game's own log, below, is optional: if it
                    // cannot be read, lastStart just stays empty.
                    return usage_error(options.json, *options.logFile + " " + read.whyNot);
                }
                report.lastStart = std::move(read.start);
            } else if (report.logFile) {
                report.lastStart = read_last_start(*report.logFile, &folder, loads, a_shell.files).start;
            }
            // The report is rendered to a whole string before being written, so an exception on
            // the way leaves no half report on stdout.
            std::cout << (options.json ? render_json(report) : render_text(report));
            return exit_status(report);
        }
    }

    int run_command(const std::vector<std::string>& a_args, const Shell& a_shell) noexcept
    {
        try {
            return parse_and_run(a_args, a_shell);
        } catch (const std::bad_alloc&) {
            // Handled apart from other exceptions so that the message is a plain literal, with no
            // text to build while memory is short.
            std::cerr << "brevanth-check: not enough memory to finish the check\n";
        } catch (const std::exception& e) {
            std::cerr << "brevanth-check: " << REL::shown_text(e.what(), std::string::npos) << "\n";
        } catch (...) {}
        // Reached from the handlers alone. The status is the same as for a plugin that will not
        // start.
        return 1;
    }
}
