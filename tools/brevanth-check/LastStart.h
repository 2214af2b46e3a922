#pragma once
// What the plugin's log says about the last start of the game, as brevanth-check reports it: the
// file, whether it is that start's log at all, and its story.

#include "LogExplain.h"

#include <filesystem>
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

    // The log a_file read and told; none when it cannot be read (no such file, a folder).
    // a_game: the game folder it belongs to, for its age; a_loads: the check's verdict there.
    [[nodiscard]] std::optional<LastStart> read_last_start(
        const std::filesystem::path& a_file, const std::filesystem::path* a_game, bool a_loads);

    [[nodiscard]] std::string last_start_text(const LastStart& a_start);
    [[nodiscard]] nlohmann::ordered_json last_start_json(const LastStart& a_start);
}
