#pragma once
// A plugin line: "[<function>] <text>". The macros write it only while bLogging is 1 (LoggingOn),
// and do not build the text at all while logging is off.

#include "Settings.h"

#include <fmt/format.h>

#include <source_location>
#include <string>
#include <string_view>

// Write one plugin line at info or error level to the log. Callers test LoggingOn() first. The DLL's
// are in the Win32 side (PluginLog.cpp); the native tests bring their own.
void LogInfo(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc);
void LogError(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc);

using PluginLogWriter = decltype(&LogInfo);

// "[<a_function>] <a_text>" through a_writer, whatever bLogging says.
inline void WritePluginLine(
    PluginLogWriter a_writer, std::string_view a_function, const std::string& a_text, std::source_location a_loc)
{
    a_writer("{}", fmt::format("[{}] {}", a_function, a_text), a_loc);
}

#define BREVANTH_PLUGIN_LINE(writer, ...)                                                                              \
    do {                                                                                                               \
        if (LoggingOn()) {                                                                                             \
            WritePluginLine(writer, __func__, fmt::format(__VA_ARGS__), std::source_location::current());              \
        }                                                                                                              \
    } while (false)

#define LOG_INFO(...) BREVANTH_PLUGIN_LINE(LogInfo, __VA_ARGS__)
#define LOG_ERROR(...) BREVANTH_PLUGIN_LINE(LogError, __VA_ARGS__)
