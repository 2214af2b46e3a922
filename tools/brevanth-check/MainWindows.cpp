// brevanth-check for Windows: the arguments come wide (a game folder outside the ANSI code page
// stays whole), and the log folder is the one the plugin's own log set-up finds.

#include "Command.h"

#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

int wmain(int a_argc, wchar_t** a_argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < a_argc; ++i) {
        args.push_back(SFSE::detail::utf16_to_utf8(a_argv[i]).value_or(std::string{}));
    }
    return check::run_command(args, SFSE::log::log_directory());
}
