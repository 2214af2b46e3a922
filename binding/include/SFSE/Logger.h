#pragma once
// The log file, the binding machinery's lines and the fatal stop.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace SFSE::log
{
    // Documents\My Games\Starfield\SFSE\Logs, or nothing when Windows has no Documents folder.
    [[nodiscard]] std::optional<std::wstring> log_directory();

    // Makes the logger "SFSE" (file sink, then debugger-output sink) the default logger.
    void setup();

    // Lines of the binding machinery: straight to the default logger, never gated.
    void debug(std::string_view a_message, std::source_location a_loc = std::source_location::current());
    void warn(std::string_view a_message, std::source_location a_loc = std::source_location::current());
    void error(std::string_view a_message, std::source_location a_loc = std::source_location::current());
    void critical(std::string_view a_message, std::source_location a_loc = std::source_location::current());
}

namespace SFSE
{
    // Logs the message as critical, shows it in a message box captioned with this module's file
    // name and ends the process with exit code 1 once the box is closed.
    [[noreturn]] void fatal_error(
        std::string_view a_message, std::source_location a_loc = std::source_location::current());
}
