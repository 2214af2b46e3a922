#pragma once
// What the plugin's log says of the last start: the file, whether it is that start's, its story.

#include "LogExplain.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace check
{
    struct LastStart
    {
        std::string file;                  // as shown to the player
        std::optional<LogAgeFinding> age;  // for the log the check found, not a file given
        LogStory story;
    };

    // Beyond what std::filesystem tells; each may be empty.
    struct LogQueries
    {
        // Status change minus last write: unzipping restores the archived write time, not this.
        std::function<std::optional<std::chrono::nanoseconds>(const std::filesystem::path&)> changedAfterWrite;
        std::function<LogsFolder(const std::filesystem::path&)> logsFolder;
    };

    struct LastStartRead
    {
        std::optional<LastStart> start;
        std::string whyNot;  // "does not exist", "is not a file", ...
    };

    // a_game: the game folder, for the log's age; a_loads: the check's verdict there.
    [[nodiscard]] LastStartRead read_last_start(const std::filesystem::path& a_file,
        const std::filesystem::path* a_game, bool a_loads, const LogQueries& a_queries = {});

    [[nodiscard]] std::string last_start_text(const LastStart& a_start);
    [[nodiscard]] nlohmann::ordered_json last_start_json(const LastStart& a_start);
}
