/*
 * Reads a database through a caller's callback, no further than its own header allows, and tells a
 * missing file from other failures. The limit is worked out again after each chunk: first 24
 * bytes, then the whole header, then the header plus the longest possible entries.
 */
#include "REL/BoundedRead.h"

#include "REL/Codec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace REL::database
{
    bool file_missing(const std::filesystem::path::value_type* a_path)
    {
#ifdef _WIN32
        struct _stat64 info
        {};
        const bool failed = ::_wstat64(a_path, &info) != 0;
#else
        struct stat info
        {};
        const bool failed = ::stat(a_path, &info) != 0;
#endif
        // errno is looked at only after a failure, when it has a meaning. Other errors, such as
        // denied access, do not count as missing.
        return failed && (errno == ENOENT || errno == ENOTDIR);
    }

    std::uint64_t read_limit(std::span<const std::uint8_t> a_prefix) noexcept
    {
        constexpr std::size_t kNameLengthEnd = 24;  // format, version, name length
        constexpr std::size_t kFixedFields = 32;    // and pointer size, count
        if (a_prefix.size() < kNameLengthEnd) {
            return kNameLengthEnd;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, a_prefix.data() + kNameLengthEnd - sizeof(length), sizeof(length));
        // Widened to 64 bits first, so even the largest name length cannot wrap the sum.
        const std::uint64_t header = kFixedFields + std::uint64_t{ length };
        if (a_prefix.size() < header) {
            return header;
        }
        std::uint32_t count = 0;
        std::memcpy(&count, a_prefix.data() + header - sizeof(count), sizeof(count));
        return header + kLongestEntry * std::uint64_t{ count };
    }

    std::optional<std::vector<std::uint8_t>> read_bounded(const read_t& a_read)
    {
        // Memory grows by at most 1 MiB ahead of the data, so a huge count in a short file does
        // not cause a huge allocation.
        constexpr std::size_t kChunk = std::size_t{ 1 } << 20;
        std::vector<std::uint8_t> bytes;
        for (std::uint64_t limit = read_limit(bytes); bytes.size() < limit; limit = read_limit(bytes)) {
            const auto done = bytes.size();
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(limit - done, kChunk));
            bytes.resize(done + chunk);
            const auto got = a_read(std::span(bytes).subspan(done, chunk));
            if (!got) {
                return std::nullopt;
            }
            // Drops the unfilled tail after a short read. A read of 0 ends the loop, and the
            // result may then be shorter than the limit.
            bytes.resize(done + std::min(*got, chunk));
            if (*got == 0) {
                break;
            }
        }
        return bytes;
    }
}
