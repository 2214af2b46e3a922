// brevanth-check: tells, before the game starts, whether Brevanth will start in a game folder.

#include "Check.h"
#include "LogFolder.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

namespace
{
    // The raw string begins right behind its opening bracket, so no blank line is printed before
    // "usage". Its first line is repeated by hand in usage_error; change both together.
    constexpr std::string_view kHelp =
        R"(usage: brevanth-check [--json] [GAME_DIR]

Inspects a Starfield game folder (default: the current directory) the way the script extender
and Brevanth would at the next start, without starting anything:
  Starfield.exe and its product version, whether Brevanth supports that version, the platform
  (Steam: steam_api64.dll; otherwise Microsoft Store, where the script extender does not start);
  the script extender (sfse_loader.exe, sfse_A_B_C.dll for the game version);
  the address library Data\SFSE\Plugins\versionlib-A-B-C-D.bin (-1.bin on the Microsoft Store):
  its header, its entries, and every identifier Brevanth resolves;
  Data\SFSE\Plugins\Brevanth.dll and its version record;
  Data\SFSE\Plugins\Brevanth.ini: the value each switch takes at the next load, keys ignored;
  where the log will be written.

Each check prints one line: "ok", "note" or "PROBLEM" with what to do. The last line is the
verdict: "Brevanth will start", "Brevanth will not load: <why>", or "the game will stop with
the box: <its message>" (the box puts the plugin's source location before the message).

  --json   the same report as one JSON object
  --help   this text

Exit status: 0 Brevanth will start, 1 it will not, 2 bad usage.
)";

    // Writes to the error stream, so that output meant for a JSON reader stays free of it, and
    // returns the status for the caller to pass on.
    int usage_error(std::string_view a_why)
    {
        std::cerr << "brevanth-check: " << a_why << "\nusage: brevanth-check [--json] [GAME_DIR] (--help for more)\n";
        return 2;
    }
}

int main(int a_argc, char** a_argv)
{
    try {
        const std::vector<std::string_view> args(a_argv + 1, a_argv + a_argc);
        bool json = false;
        std::optional<std::filesystem::path> game;
        // Arguments are judged from left to right and the first one that settles the matter ends
        // the run: --help behind an unknown option is not reached.
        for (const auto arg : args) {
            if (arg == "--help" || arg == "-h") {
                std::cout << kHelp;
                return 0;
            }
            if (arg == "--json") {
                json = true;
            } else if (arg.starts_with("-")) {
                // Whatever starts with a dash is taken for an option, so a folder with such a name
                // has to be given as "./-name".
                return usage_error(std::string("unknown option ") + std::string(arg));
            } else if (game) {
                return usage_error(std::string("one game folder only; ") + std::string(arg) + " is a second");
            } else {
                game = std::filesystem::path(arg);
            }
        }
        const auto folder = game.value_or(std::filesystem::current_path());
        std::error_code error;
        // The form with an error code does not throw, so a missing or unreachable folder is
        // reported as bad usage with status 2 and not through the handler below.
        if (!std::filesystem::is_directory(folder, error)) {
            return usage_error(folder.string() + " is not a folder");
        }
        const auto report = check::inspect({ folder, check::log_folder() });
        std::cout << (json ? check::render_json(report) : check::render_text(report));
        return check::exit_status(report);
    } catch (const std::exception& e) {
        // An exception ends with status 1, so a script that tests for 0 does not take a check that
        // broke off for a good result.
        std::cerr << "brevanth-check: " << e.what() << "\n";
        return 1;
    }
}
