// brevanth-check for Linux (and the Steam Deck): the log folder is found in the game's Proton
// prefix when the game lies in a Steam library, and the Steam libraries are those of
// ~/.steam/steam. The system tells a file's status change and whether the log folder can be
// written.

#include "Command.h"
#include "PosixFiles.h"

#include <cstdlib>

int main(int a_argc, char** a_argv)
{
    check::Shell shell;
    if (const char* home = std::getenv("HOME"); home && *home) {
        shell.steam = std::filesystem::path(home) / ".steam" / "steam";
    }
    shell.files = check::posix_log_queries();
    return check::run_command(std::vector<std::string>(a_argv + 1, a_argv + a_argc), shell);
}
