#pragma once
// The brevanth-check command: its arguments (UTF-8 on every system), its report on stdout.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace check
{
    // Exit status: 0 Brevanth will start, 1 it will not (or the check failed), 2 bad usage.
    // a_logFolder: the plugin's log folder, when the system can tell it.
    [[nodiscard]] int run_command(const std::vector<std::string>& a_args, const std::optional<std::filesystem::path>& a_logFolder) noexcept;
}
