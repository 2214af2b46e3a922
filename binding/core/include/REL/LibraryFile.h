#pragma once
// An address-library file on disk judged the way the game's loader judges it, for the tools that
// answer for the loader before any game runs (versionlib, brevanth-check). Portable.

#include "REL/Codec.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace REL::database
{
    // A regular file's bytes; none for a folder, a device or a read error.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& a_path);

    struct judged_t
    {
        opened_t opened;            // the header as read (its entries view a_file)
        status_t status;            // the first fault the loader meets, none when the file is good
        std::vector<entry_t> rows;  // decoded and sorted, when the file is good
        std::string failure;        // the loader's fatal text; empty when the file is good
    };

    // a_running: the game the file is judged for, its version compared and its pointer size
    // required, as the loader does; null: the file's own version, any pointer size. a_path and
    // a_steam fill the texts.
    [[nodiscard]] judged_t judge(std::span<const std::uint8_t> a_file, const Version* a_running, std::string_view a_path, bool a_steam);
}
