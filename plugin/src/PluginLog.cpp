// The plugin's lines go to the log the binding set up (the default logger), with their source location.

#include "PluginLog.h"

#include <spdlog/spdlog.h>

void WritePluginLine(LogLevel a_level, const std::string& a_line, std::source_location a_loc)
{
    const spdlog::source_loc where{ a_loc.file_name(), static_cast<int>(a_loc.line()), a_loc.function_name() };
    spdlog::default_logger_raw()->log(
        where, a_level == LogLevel::error ? spdlog::level::err : spdlog::level::info, "{}", a_line);
}
