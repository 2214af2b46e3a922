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
    // The script extender's paths must fit the ANSI code page: a character fits when it has a
    // byte form of its own there (no best fit, no default character).
    const UINT ansi = ::GetACP();
    const check::CodePage ansiPage{ ansi, [ansi](char32_t a_char) {
                                       if (ansi == CP_UTF8) {
                                           return true;
                                       }
                                       wchar_t wide[2];
                                       int length = 1;
                                       if (a_char > 0xFFFF) {
                                           const auto rest = a_char - 0x10000;
                                           wide[0] = static_cast<wchar_t>(0xD800 + (rest >> 10));
                                           wide[1] = static_cast<wchar_t>(0xDC00 + (rest & 0x3FF));
                                           length = 2;
                                       } else {
                                           wide[0] = static_cast<wchar_t>(a_char);
                                       }
                                       char bytes[8];
                                       BOOL usedDefault = FALSE;
                                       const int written = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide,
                                           length, bytes, sizeof(bytes), nullptr, &usedDefault);
                                       return written > 0 && !usedDefault;
                                   } };
    const int status = check::run_command(args, { SFSE::log::log_directory(), std::nullopt, ansiPage });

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
