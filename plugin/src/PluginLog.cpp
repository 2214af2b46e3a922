// The plugin's lines go to the log the binding set up (the default logger), with their source location.

#include "PluginLog.h"

#include <spdlog/spdlog.h>

namespace
{
    void write(spdlog::level::level_enum a_level, fmt::format_string<const std::string&> a_fmt,
        const std::string& a_message, const std::source_location& a_loc)
    {
        const spdlog::source_loc where{ a_loc.file_name(), static_cast<int>(a_loc.line()), a_loc.function_name() };
        spdlog::default_logger_raw()->log(where, a_level, a_fmt, a_message);
    }
}

void LogInfo(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc)
{
    write(spdlog::level::info, a_fmt, a_message, a_loc);
}

void LogError(fmt::format_string<const std::string&> a_fmt, const std::string& a_message, std::source_location a_loc)
{
    write(spdlog::level::err, a_fmt, a_message, a_loc);
}
