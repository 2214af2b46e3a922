#pragma once
// Whether brevanth-check waits for Enter before it ends: a double-click gives it a console of its
// own that closes with it; a shared console (a shell, a batch file) stays open.

#include <cstddef>
#include <string_view>

namespace check
{
    inline constexpr std::string_view kPressEnter = "Press Enter to close";

    // a_consoleProcesses: attached to the console, this one included (0: not known).
    // a_inputIsConsole: Enter can reach the tool (redirected input never waits).
    [[nodiscard]] constexpr bool wait_before_closing(std::size_t a_consoleProcesses, bool a_inputIsConsole) noexcept
    {
        return a_consoleProcesses == 1 && a_inputIsConsole;
    }
}
