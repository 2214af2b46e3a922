// brevanth-check's Linux (and Steam Deck) shell: the log folder lies in the game's Proton prefix,
// and the Steam libraries are those of ~/.steam/steam.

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
