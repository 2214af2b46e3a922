#pragma once
// Whether brevanth-check waits for Enter before it ends. Started by a double-click, it gets a
// console of its own that closes with it, and the player would see nothing; started from a shell
// (or a batch file, or another program's console) it shares the console, which stays open.

#include <cstddef>
#include <string_view>

namespace check
{
    inline constexpr std::string_view kPressEnter = "Press Enter to close";

    // a_consoleProcesses: how many processes the console is attached to, this one included (0 when
    // the count is not known). a_inputIsConsole: standard input reads that console, so Enter can
    // reach the tool (redirected input never waits).
    [[nodiscard]] constexpr bool wait_before_closing(std::size_t a_consoleProcesses, bool a_inputIsConsole) noexcept
    {
        return a_consoleProcesses == 1 && a_inputIsConsole;
    }
}
