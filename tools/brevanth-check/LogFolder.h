#pragma once
// Where the plugin will put its log: known on Windows, not from a Linux shell.

#include <filesystem>
#include <optional>

namespace check
{
    [[nodiscard]] std::optional<std::filesystem::path> log_folder();
}
