#pragma once
// Reading an address-library file from disk: whether it is there, and no more bytes than it can use.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace REL::database
{
    // Only "not found" says so: a path that cannot be examined is left to the open, which reports its own failure. Uses
    // stat because the plugin does not link std::filesystem.
    [[nodiscard]] bool file_missing(const std::filesystem::path::value_type* a_path);

    // 32 + name + 17 × count: the header's fields, then the longest entry for each entry the count names.
    [[nodiscard]] std::uint64_t read_limit(std::span<const std::uint8_t> a_prefix) noexcept;

    // a_read fills its span and answers how many bytes it gave (0 at the end), or nothing on failure. Padding or a
    // device that never ends is read no further.
    using read_t = std::function<std::optional<std::size_t>(std::span<std::uint8_t>)>;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> read_bounded(const read_t& a_read);
}
