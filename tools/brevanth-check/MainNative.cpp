// brevanth-check for Linux (and the Steam Deck): it cannot see the Windows user's Documents
// folder (under Proton it lies in the game's prefix), so the report names the log folder in words.

#include "Command.h"

int main(int a_argc, char** a_argv)
{
    return check::run_command(std::vector<std::string>(a_argv + 1, a_argv + a_argc), std::nullopt);
}
