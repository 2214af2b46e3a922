#pragma once
// The brevanth-check command: its arguments (UTF-8 on every system), its report on stdout.

#include "CodePage.h"
#include "LastStart.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace check
{
    // What the system around the command can tell it.
    struct Shell
    {
        // The plugin's log folder, when the system can tell it (Windows: the plugin's own look-up).
        std::optional<std::filesystem::path> logFolder;
        // A Steam installation whose libraries hold the game (Linux: ~/.steam/steam), for a start
        // outside any game folder.
        std::optional<std::filesystem::path> steam;
        // The system's ANSI code page (Windows: the one Windows names; elsewhere 1252, as under Proton).
        CodePage codePage;
        // File times and the log folder's access, as only the system can tell them.
        LogQueries files;
    };

    // Exit status: 0 Brevanth will start, 1 it will not (or the check failed), 2 bad usage.
    // With --log FILE and no game folder: 0 the file is Brevanth's log, 1 not.
    [[nodiscard]] int run_command(const std::vector<std::string>& a_args, const Shell& a_shell) noexcept;
}
