/*
 * Reads files from disk under a byte limit, puts failed paths into words, and judges an address
 * library already in memory. read_regular_file and read_library_file both grow a single buffer
 * through read_up_to: the first up to the caller's limit, the second in three steps, each sized by
 * the bytes read before it. judge opens no file: it runs open, the pointer-size check and decode
 * in that order, and the first fault decides both the status and the text. The functions share no
 * state.
 */
#include "REL/LibraryFile.h"

#include "REL/LibraryText.h"
#include "REL/ShownText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

namespace REL::database
{
    namespace
    {
        // The header up to the name (format, four version numbers, name length), and after it
        // (pointer size, count); the longest entry: a type byte and two 8-byte operands.
        constexpr std::size_t kHeadBytes = 24;
        constexpr std::size_t kTailBytes = 8;
        constexpr std::uint64_t kLongestEntryBytes = 17;

        // memcpy lets a_at be unaligned. Nothing is checked here: the caller must make sure that
        // a_at + 4 lies within a_bytes.
        std::uint32_t u32_at(const std::vector<std::uint8_t>& a_bytes, std::size_t a_at)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, a_bytes.data() + a_at, sizeof(value));
            return value;
        }

        // Reads up to a_size bytes in all into a_bytes; false on a read error.
        bool read_up_to(std::ifstream& a_in, std::vector<std::uint8_t>& a_bytes, std::uint64_t a_size)
        {
            // a_size includes what earlier calls left in a_bytes: with 24 bytes held, asking for
            // 44 reads 20 more from where the stream stands.
            const auto had = a_bytes.size();
            if (a_size <= had) {
                return true;
            }
            a_bytes.resize(static_cast<std::size_t>(a_size));
            a_in.read(reinterpret_cast<char*>(a_bytes.data() + had), static_cast<std::streamsize>(a_size - had));
            // Cut back to the bytes that arrived. Otherwise zeros from the resize would pass for
            // file content, and callers could not tell a short file by its size.
            a_bytes.resize(had + static_cast<std::size_t>(a_in.gcount()));
            // Meeting the end of the file sets eofbit and failbit but not badbit, so a short read
            // still counts as success.
            return !a_in.bad();
        }
    }

    std::optional<file_bytes_t> read_regular_file(const std::filesystem::path& a_path, std::uintmax_t a_limit)
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(a_path, error)) {
            return std::nullopt;
        }
        file_bytes_t out;
        // A size that cannot be told is no failure here: the read below is bounded by a_limit
        // anyway.
        if (const auto size = std::filesystem::file_size(a_path, error); !error && size > a_limit) {
            return file_bytes_t{ {}, false, size };
        }
        std::ifstream in(a_path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        // One byte past the limit tells a file that grew, or whose size was not told, from one that fits.
        if (!read_up_to(in, out.bytes, a_limit + 1)) {
            return std::nullopt;
        }
        out.size = out.bytes.size();
        // With a limit of 100, a longer file stops at 101 bytes; they are dropped and 101 is
        // handed back as the size.
        if (out.size > a_limit) {
            return file_bytes_t{ {}, false, out.size };
        }
        return out;
    }

    std::string too_large_text(
        std::string_view a_file, std::uintmax_t a_size, std::uintmax_t a_limit, std::string_view a_what)
    {
        // A size of a_limit + 1 may only be where the reading stopped, so it is not given as
        // exact. With a limit of 100, 101 gives "over 100 bytes" and 102 gives "102 bytes".
        const auto size = a_size > a_limit + 1 ? fmt::format("{} bytes", grouped_number(a_size))
                                               : fmt::format("over {} bytes", grouped_number(a_limit));
        return fmt::format("{} is {}, more than {} can be (at most {} bytes): it is not read", a_file, size, a_what,
            grouped_number(a_limit));
    }

    bool windows_sees(const std::filesystem::path& a_path)
    {
        std::error_code error;
        const auto status = std::filesystem::status(a_path, error);
        // status follows symbolic links, so a link counts as what it points to. A failed lookup
        // gives a type that is neither file nor folder, hence false.
        return std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status);
    }

    std::string unreachable_reason(const std::filesystem::path& a_path)
    {
        std::error_code error;
        // A missing path can set error too, so the type is tested first. That operand also makes
        // the call that fills error, so the two cannot be swapped.
        if (std::filesystem::status(a_path, error).type() == std::filesystem::file_type::not_found || !error) {
            return {};
        }
        if (error == std::errc::too_many_symbolic_link_levels) {
            return "it is a loop of symbolic links";
        }
        if (error == std::errc::filename_too_long) {
            return fmt::format(
                "its path is too long for the system ({} bytes)", grouped_number(a_path.native().size()));
        }
        return error.message();
    }

    std::string unreadable_reason(const std::filesystem::path& a_path)
    {
        // Asked first, so that a link loop or an overlong path gets its own words instead of the
        // system's message.
        if (auto why = unreachable_reason(a_path); !why.empty()) {
            return why;
        }
        std::error_code error;
        const auto status = std::filesystem::status(a_path, error);
        if (error) {
            return error.message();
        }
        if (std::filesystem::is_directory(status)) {
            return "it is a folder";
        }
        if (!std::filesystem::is_regular_file(status)) {
            return "it is no regular file (a FIFO, a socket or a device)";
        }
        std::ifstream in(a_path, std::ios::binary);
        // errno tells of the failed open only until another call changes it, so nothing may come
        // between the two. A file that does open gets the general words, since no read is tried
        // here.
        return in ? std::string("it cannot be read") : std::generic_category().message(errno);
    }

    std::optional<library_bytes_t> read_library_file(const std::filesystem::path& a_path)
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(a_path, error)) {
            return std::nullopt;
        }
        library_bytes_t out;
        out.fileSize = std::filesystem::file_size(a_path, error);
        std::ifstream in(a_path, std::ios::binary);
        if (error || !in) {
            return std::nullopt;
        }
        auto& bytes = out.bytes;
        if (!read_up_to(in, bytes, std::min<std::uint64_t>(out.fileSize, kHeadBytes))) {
            return std::nullopt;
        }
        // A file too short for this step is no failure: the bytes it has are returned, and judging
        // them is left to the caller.
        if (bytes.size() == kHeadBytes) {
            // The name length is the last field of the head, at byte 20. A 12-byte name gives 24 +
            // 12 + 8 = 44. The sum is 64-bit, so the largest length cannot wrap it.
            const std::uint64_t header = kHeadBytes + std::uint64_t{ u32_at(bytes, kHeadBytes - 4) } + kTailBytes;
            if (!read_up_to(in, bytes, std::min<std::uint64_t>(out.fileSize, header))) {
                return std::nullopt;
            }
            if (bytes.size() == header) {
                // The count is the header's last four bytes, at 40 when the header is 44 long;
                // 1,000 entries then give 44 + 17,000 = 17,044. A huge count costs no more memory
                // than the file's size, because the read is capped by fileSize.
                const std::uint64_t whole =
                    header + kLongestEntryBytes * u32_at(bytes, static_cast<std::size_t>(header) - 4);
                if (!read_up_to(in, bytes, std::min<std::uint64_t>(out.fileSize, whole))) {
                    return std::nullopt;
                }
            }
        }
        return out;
    }

    judged_t judge(
        std::span<const std::uint8_t> a_file, const Version* a_running, std::string_view a_path, bool a_steam)
    {
        judged_t out{ open(a_file, a_running), status_t::none, {}, {} };
        // Used only for the failure text; without a running game the file's own version stands in.
        const Version running = a_running ? *a_running : out.opened.header.version;
        auto status = out.opened.error;
        // The loader refuses another scale than the game's pointers before it decodes anything.
        if (a_running && status == status_t::none) {
            status = game_pointer_size(out.opened.header);
        }
        if (status == status_t::none) {
            // decode learns the number of entries from the span's size alone, so the rows must be
            // sized before it runs.
            out.rows.resize(out.opened.header.addressCount);
            // decode advances this copy, so out.opened.entries stays where open left it and the
            // copy's position gives used.
            auto entries = out.opened.entries;
            status = decode(entries, out.opened.header.pointerSize, out.rows);
            out.used = entries.position();
        }
        // out.opened.error keeps what open found, while out.status also covers the two later
        // checks. The rows are cleared because a failed decode may have filled part of them.
        if (status != status_t::none) {
            out.status = status;
            out.failure = failure_text(status, out.opened, a_path, running, a_steam);
            out.rows.clear();
        }
        return out;
    }
}
