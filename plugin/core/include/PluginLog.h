#pragma once
// A plugin line: "[<function>] <text>", written only while bLogging is 1. The text is not built
// at all while logging is off.

#include "Settings.h"

#include <fmt/format.h>

#include <source_location>
#include <string>

// Write one plugin line at info or error level to the log. Callers test bLogging first. The DLL's
// are in the Win32 side (PluginLog.cpp); the native tests bring their own.
void LogInfo(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc);
void LogError(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc);

#define BREVANTH_PLUGIN_LINE(writer, ...)                                                                              \
    do {                                                                                                               \
        if (bLogging == 1) {                                                                                           \
            writer("{}", fmt::format("[{}] {}", __func__, fmt::format(__VA_ARGS__)), std::source_location::current()); \
        }                                                                                                              \
    } while (false)

#define LOG_INFO(...) BREVANTH_PLUGIN_LINE(LogInfo, __VA_ARGS__)
#define LOG_ERROR(...) BREVANTH_PLUGIN_LINE(LogError, __VA_ARGS__)
