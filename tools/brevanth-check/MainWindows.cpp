// brevanth-check for Windows: the arguments come wide (a game folder outside the ANSI code page
// stays whole; a file dropped on the program is its argument), the console shows the UTF-8
// report as UTF-8, the log folder is the one the plugin's own log set-up finds, and a console
// of its own (a double-click) waits for Enter before it closes.

#include "Command.h"
#include "ConsoleClose.h"

#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

#include <windows.h>

#include <iostream>
#include <string>

int wmain(int a_argc, wchar_t** a_argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < a_argc; ++i) {
        args.push_back(SFSE::detail::utf16_to_utf8(a_argv[i]).value_or(std::string{}));
    }
    const UINT codePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(CP_UTF8);
    const int status = check::run_command(args, { SFSE::log::log_directory(), std::nullopt });

    DWORD processes[2];
    const DWORD count = ::GetConsoleProcessList(processes, 2);
    DWORD mode = 0;
    const bool inputIsConsole = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    if (check::wait_before_closing(count, inputIsConsole)) {
        std::cout << "\n" << check::kPressEnter << std::flush;
        std::string line;
        std::getline(std::cin, line);
    }
    if (codePage != 0) {
        ::SetConsoleOutputCP(codePage);
    }
    return status;
}
