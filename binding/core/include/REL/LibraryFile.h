#pragma once
// An address-library file on disk judged the way the game's loader judges it, for the tools that
// answer for the loader before any game runs (versionlib, brevanth-check). Portable.

#include "REL/Codec.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace REL::database
{
    // None for a folder, a device or a read error. A file over a_limit is not read (whole false). Bytes are counted as
    // read, so a file whose size the system does not tell (in /proc) is bounded too.
    struct file_bytes_t
    {
        std::vector<std::uint8_t> bytes;
        bool whole{ true };
        std::uintmax_t size{ 0 };  // the bytes read, or for a file not read its size (at least a_limit + 1)
    };
    [[nodiscard]] std::optional<file_bytes_t> read_regular_file(
        const std::filesystem::path& a_path, std::uintmax_t a_limit);

    // "Brevanth.ini is 2,147,483,648 bytes, more than a settings file can be (at most 16,777,216
    // bytes): it is not read"; a_what names what the file should be.
    [[nodiscard]] std::string too_large_text(
        std::string_view a_file, std::uintmax_t a_size, std::uintmax_t a_limit, std::string_view a_what);

    // Whether a path names something as Windows (and Wine, under Proton) sees it: a file or a
    // folder. A FIFO, a socket or a device in its place does not exist there.
    [[nodiscard]] bool windows_sees(const std::filesystem::path& a_path);

    // Why the system cannot even tell whether something is at a path, in words ("it is a loop of
    // symbolic links", "its path is too long for the system (4,200 bytes)"); empty when it can
    // tell, whether something is there or not.
    [[nodiscard]] std::string unreachable_reason(const std::filesystem::path& a_path);

    // Why a path that exists cannot be read as a file, in words ("it is a folder", "permission denied").
    [[nodiscard]] std::string unreadable_reason(const std::filesystem::path& a_path);

    // What the loader reads of an address-library file: the header, and for its count of entries
    // the longest they can be (17 bytes each), never more than the file holds; the rest of the
    // file (padding) is only measured.
    struct library_bytes_t
    {
        std::vector<std::uint8_t> bytes;
        std::uintmax_t fileSize{ 0 };
    };
    [[nodiscard]] std::optional<library_bytes_t> read_library_file(const std::filesystem::path& a_path);

    struct judged_t
    {
        opened_t opened;            // the header as read (its entries view a_file)
        status_t status;            // the first fault the loader meets, none when the file is good
        std::vector<entry_t> rows;  // decoded and sorted, when the file is good
        std::string failure;        // the loader's fatal text; empty when the file is good
        std::size_t used{ 0 };      // the bytes the loader reads, header and entries, when the file is good
    };

    // a_running: the game the file is judged for, its version compared and its pointer size
    // required, as the loader does; null: the file's own version, any pointer size. a_path and
    // a_steam fill the texts.
    [[nodiscard]] judged_t judge(
        std::span<const std::uint8_t> a_file, const Version* a_running, std::string_view a_path, bool a_steam);
}
