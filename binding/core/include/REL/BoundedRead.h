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
    // Whether no file is at a_path (a native path: wide under Windows). Only a "not found" answer
    // says so: a path that cannot be examined (access denied, a loop of links) is left to the open,
    // which reports its own failure. The C library's stat answers, as it does for
    // std::filesystem::status, which the plugin does not link.
    [[nodiscard]] bool file_missing(const std::filesystem::path::value_type* a_path);

    // The bytes a reader may take from a file that begins with a_prefix: the header's fields up to
    // the name length, then up to the count, then at most 17 bytes (the longest entry) for each
    // entry the count names: 32 + name + 17 × count.
    [[nodiscard]] std::uint64_t read_limit(std::span<const std::uint8_t> a_prefix) noexcept;

    // Reads a file up to its read_limit through a_read, which fills the span it is given with the
    // file's next bytes and answers how many it gave (0 at the end), or nothing when it fails. A
    // file padded with trailing bytes, or a device that never ends, is read no further.
    using read_t = std::function<std::optional<std::size_t>(std::span<std::uint8_t>)>;
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> read_bounded(const read_t& a_read);
}
