#pragma once
// What the plugin's log says about the last start of the game, as brevanth-check reports it: the
// file, whether it is that start's log at all, and its story.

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
        std::optional<LogAgeFinding> age;  // judged for the log the check found, not for a file given
        LogStory story;
    };

    // What the system can tell of files beyond what std::filesystem does; each may be empty.
    struct LogQueries
    {
        // How long after its last write a file last changed on this disk (its status change), when
        // the system tells: unzipping gives a file its archived write time, but not this.
        std::function<std::optional<std::chrono::nanoseconds>(const std::filesystem::path&)> changedAfterWrite;
        // Whether a start can write its log in the folder, judged without writing anything.
        std::function<LogsFolder(const std::filesystem::path&)> logsFolder;
    };

    struct LastStartRead
    {
        std::optional<LastStart> start;
        std::string whyNot;  // when there is none: "does not exist", "is not a file", ...
    };

    // The log a_file read and told. a_game: the game folder it belongs to, for its age; a_loads:
    // the check's verdict there.
    [[nodiscard]] LastStartRead read_last_start(const std::filesystem::path& a_file,
        const std::filesystem::path* a_game, bool a_loads, const LogQueries& a_queries = {});

    [[nodiscard]] std::string last_start_text(const LastStart& a_start);
    [[nodiscard]] nlohmann::ordered_json last_start_json(const LastStart& a_start);
}
