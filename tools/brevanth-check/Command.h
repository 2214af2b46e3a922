#pragma once
// The brevanth-check command: arguments in UTF-8 on every system, the report on stdout.

#include "CodePage.h"
#include "LastStart.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace check
{
    struct Shell
    {
        // Windows: the plugin's own look-up.
        std::optional<std::filesystem::path> logFolder;
        // For a start outside any game folder (Linux: ~/.steam/steam).
        std::optional<std::filesystem::path> steam;
        CodePage codePage;
        LogQueries files;
    };

    // 0 Brevanth will start, 1 it will not (or the check failed), 2 bad usage.
    // With --log FILE and no game folder: 0 the file is Brevanth's log, 1 not.
    [[nodiscard]] int run_command(const std::vector<std::string>& a_args, const Shell& a_shell) noexcept;
}
