#include "Command.h"

#include "Check.h"

#include <exception>
#include <iostream>
#include <new>
#include <string_view>

namespace check
{
    namespace
    {
        constexpr std::string_view kHelp =
            R"(usage: brevanth-check [--json] [GAME_DIR]

Inspects a Starfield game folder (default: the current directory) the way the script extender
and Brevanth would at the next start, without starting anything:
  Starfield.exe and its product version; the platform (Steam: steam_api64.dll; otherwise
  Microsoft Store, where the script extender does not start);
  the script extender (sfse_loader.exe, sfse_A_B_C.dll for the game version);
  Data\SFSE\Plugins\Brevanth.dll (an x64 image exporting SFSEPlugin_Load) and its version
  record, judged by the script extender's checks in its order: record version not 0, a name,
  independence of the game version, the file versionlib-A-B-C-0.bin it looks for when the
  record says the address library is used, the game versions listed (consulted only when the
  record is not independent), the script extender version asked for (at most 0.2.13.0); the
  first that fails is the text the script extender refuses Brevanth with;
  the address library Brevanth opens, Data\SFSE\Plugins\versionlib-A-B-C-D.bin (-1.bin on
  the Microsoft Store): its header, its entries, and every identifier Brevanth resolves;
  Data\SFSE\Plugins\Brevanth.ini: the value each switch takes at the next load, keys ignored;
  where the log will be written.

Each check prints one line: "ok", "note" or "PROBLEM" with what to do. The last line is the
verdict: "Brevanth will start", "Brevanth will not load: <why>" (for a refused record, "the
script extender refuses it: <its text>"), or "the game will stop with the box: <its message>"
(the box puts the plugin's source location before the message).

  --json   the same report as one JSON object
  --help   this text

Exit status: 0 Brevanth will start, 1 it will not, 2 bad usage.
)";

        int usage_error(std::string_view a_why)
        {
            std::cerr << "brevanth-check: " << a_why << "\nusage: brevanth-check [--json] [GAME_DIR] (--help for more)\n";
            return 2;
        }

        std::filesystem::path utf8_path(std::string_view a_text) { return std::filesystem::path(std::u8string(a_text.begin(), a_text.end())); }

        int parse_and_run(const std::vector<std::string>& a_args, const std::optional<std::filesystem::path>& a_logFolder)
        {
            bool json = false;
            std::optional<std::string> game;
            for (const auto& arg : a_args) {
                if (arg == "--help" || arg == "-h") {
                    std::cout << kHelp;
                    return 0;
                }
                if (arg == "--json") {
                    json = true;
                } else if (arg.starts_with("-")) {
                    return usage_error("unknown option " + arg);
                } else if (game) {
                    return usage_error("one game folder only; " + arg + " is a second");
                } else {
                    game = arg;
                }
            }
            const auto folder = game ? utf8_path(*game) : std::filesystem::current_path();
            std::error_code error;
            if (!std::filesystem::is_directory(folder, error)) {
                return usage_error(game.value_or(".") + " is not a folder");
            }
            const auto report = inspect({ folder, a_logFolder });
            std::cout << (json ? render_json(report) : render_text(report));
            return exit_status(report);
        }
    }

    int run_command(const std::vector<std::string>& a_args, const std::optional<std::filesystem::path>& a_logFolder) noexcept
    {
        try {
            return parse_and_run(a_args, a_logFolder);
        } catch (const std::bad_alloc&) {
            std::cerr << "brevanth-check: not enough memory to read the game folder's files: one of them (Starfield.exe, "
                         "Brevanth.dll or Brevanth.ini) is far larger than it should be\n";
        } catch (const std::exception& e) {
            std::cerr << "brevanth-check: " << e.what() << "\n";
        } catch (...) {
        }
        return 1;
    }
}
