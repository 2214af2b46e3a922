#pragma once
// A plugin line: "[<function>] <text>", written only while bLogging is 1. The text is not built
// at all while logging is off.

#include "Settings.h"
#include "SFSE/Logger.h"

#include <fmt/format.h>

#include <source_location>

#define BREVANTH_PLUGIN_LINE(writer, ...)                                                                  \
    do {                                                                                                    \
        if (bLogging == 1) {                                                                                \
            writer("{}", fmt::format("[{}] {}", __func__, fmt::format(__VA_ARGS__)), std::source_location::current()); \
        }                                                                                                   \
    } while (false)

#define LOG_INFO(...) BREVANTH_PLUGIN_LINE(LogInfo, __VA_ARGS__)
#define LOG_ERROR(...) BREVANTH_PLUGIN_LINE(LogError, __VA_ARGS__)
