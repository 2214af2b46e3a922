#include "REL/Codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fmt/format.h>

namespace REL::database
{
    namespace
    {
        // The longest entry: type byte, 8-byte identifier, 8-byte offset.
        constexpr std::size_t kLongestEntry = 17;

        // Operand bytes of each code (the same table for identifier and offset).
        constexpr std::uint8_t kOperandSize[8] = { 8, 0, 1, 1, 2, 2, 2, 4 };
        // Bytes of the whole entry for each type byte.
        constexpr auto kEntrySize = [] {
            std::array<std::uint8_t, 256> sizes{};
            for (unsigned type = 0; type < 256; ++type) {
                sizes[type] = static_cast<std::uint8_t>(1 + kOperandSize[type & 0x7] + kOperandSize[(type >> 4) & 0x7]);
            }
            return sizes;
        }();

        // Each code as masks, so that forming a value takes no branch:
        // value = (previous & keep) + (operand negated when negate is all ones) + plus.
        struct code_t
        {
            std::uint64_t operand;  // mask of the operand's bytes
            std::uint64_t keep;
            std::uint64_t negate;
            std::uint64_t plus;
        };
        constexpr std::uint64_t kAll = ~std::uint64_t{ 0 };
        constexpr code_t kCodes[8] = {
            { kAll, 0, 0, 0 },             // the operand
            { 0, kAll, 0, 1 },             // previous + 1
            { 0xFF, kAll, 0, 0 },          // previous + operand
            { 0xFF, kAll, kAll, 0 },       // previous - operand
            { 0xFFFF, kAll, 0, 0 },        // previous + operand
            { 0xFFFF, kAll, kAll, 0 },     // previous - operand
            { 0xFFFF, 0, 0, 0 },           // the operand
            { 0xFFFF'FFFF, 0, 0, 0 },      // the operand
        };

        [[nodiscard]] inline std::uint64_t form(unsigned a_code, std::uint64_t a_previous, std::uint64_t a_operand) noexcept
        {
            const auto& code = kCodes[a_code];
            const auto operand = a_operand & code.operand;
            return (a_previous & code.keep) + ((operand ^ code.negate) - code.negate) + code.plus;
        }

        // An 8-byte little-endian load; the bytes past the operand are masked off by form().
        [[nodiscard]] inline std::uint64_t load8(const std::uint8_t* a_at) noexcept
        {
            std::uint64_t value;
            std::memcpy(&value, a_at, sizeof(value));
            return value;
        }

        // Exactly a_size bytes, for entries near the end of the input.
        [[nodiscard]] inline std::uint64_t load_exact(const std::uint8_t* a_at, std::size_t a_size) noexcept
        {
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < a_size; ++i) {
                value |= std::uint64_t{ a_at[i] } << (8 * i);
            }
            return value;
        }

        void put(std::vector<std::uint8_t>& a_out, std::uint64_t a_value, std::size_t a_size)
        {
            for (std::size_t i = 0; i < a_size; ++i) {
                a_out.push_back(static_cast<std::uint8_t>(a_value >> (8 * i)));
            }
        }

        struct operand_t
        {
            unsigned code;
            std::uint64_t value;
        };

        // The code with the fewest operand bytes that turns a_previous into a_target.
        [[nodiscard]] operand_t shortest(std::uint64_t a_previous, std::uint64_t a_target) noexcept
        {
            const std::uint64_t up = a_target - a_previous;
            const std::uint64_t down = a_previous - a_target;
            if (up == 1) {
                return { 1, 0 };
            }
            if (up <= 0xFF) {
                return { 2, up };
            }
            if (down <= 0xFF) {
                return { 3, down };
            }
            if (up <= 0xFFFF) {
                return { 4, up };
            }
            if (down <= 0xFFFF) {
                return { 5, down };
            }
            if (a_target <= 0xFFFF) {
                return { 6, a_target };
            }
            if (a_target <= 0xFFFF'FFFF) {
                return { 7, a_target };
            }
            return { 0, a_target };
        }
    }

    status_t header_t::read(reader_t& a_in, std::uint32_t& a_format) noexcept
    {
        *this = {};
        if (!a_in.read(a_format)) {
            return status_t::short_file;
        }
        if (a_format != kFormat) {
            return status_t::unsupported_format;
        }

        std::uint32_t parts[4];
        if (!a_in.read(parts)) {
            return status_t::short_file;
        }
        version = Version(static_cast<Version::value_type>(parts[0]), static_cast<Version::value_type>(parts[1]),
                          static_cast<Version::value_type>(parts[2]), static_cast<Version::value_type>(parts[3]));

        std::uint32_t length = 0;
        if (!a_in.read(length)) {
            return status_t::short_file;
        }
        const std::size_t kept = std::min<std::size_t>(length, sizeof(name) - 1);
        if (a_in.remaining() < length) {
            return status_t::short_file;
        }
        std::memcpy(name, a_in.rest().data(), kept);
        (void)a_in.skip(length);

        if (!a_in.read(pointerSize) || !a_in.read(addressCount)) {
            return status_t::short_file;
        }
        return status_t::none;
    }

    opened_t open(std::span<const std::uint8_t> a_file, const Version* a_expected) noexcept
    {
        opened_t result;
        result.entries = reader_t(a_file);
        result.error = result.header.read(result.entries, result.format);
        if (result.error == status_t::none) {
            if (a_expected && result.header.version != *a_expected) {
                result.error = status_t::version_mismatch;
            } else if (result.header.addressCount == 0) {
                result.error = status_t::no_entries;
            } else if (result.entries.remaining() < result.header.addressCount) {
                result.error = status_t::short_file;
            }
        }
        return result;
    }

    unpacked_t unpack(reader_t& a_in, std::uint32_t a_pointerSize, std::span<entry_t> a_rows) noexcept
    {
        const auto bytes = a_in.rest();
        const std::uint8_t* at = bytes.data();
        const std::uint8_t* const end = at + bytes.size();
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        std::size_t row = 0;
        bool unordered = false;

        // The common case, a pointer size that is a power of two (or 0) and a whole longest entry
        // ahead: scaling is a shift and no entry needs a bounds check or a branch on its codes.
        if ((a_pointerSize & (a_pointerSize - 1)) == 0) {
            const unsigned shift = a_pointerSize ? static_cast<unsigned>(std::countr_zero(a_pointerSize)) : 0;
            const unsigned refused = a_pointerSize ? 0x08u : 0x88u;  // left to the careful loop to name
            for (; row < a_rows.size() && static_cast<std::size_t>(end - at) >= kLongestEntry; ++row) {
                const unsigned type = *at;
                if (type & refused) {
                    break;
                }
                const unsigned idCode = type & 0x7;
                const unsigned offsetCode = (type >> 4) & 0x7;
                const unsigned scale = (type >> 7) * shift;
                const auto previous = id;
                id = form(idCode, id, load8(at + 1));
                unordered |= id < previous;
                offset = form(offsetCode, offset >> scale, load8(at + 1 + kOperandSize[idCode])) << scale;
                at += kEntrySize[type];
                a_rows[row] = { id, offset };
            }
        }

        // Everything else, one checked entry at a time.
        const std::uint64_t scale = a_pointerSize;
        status_t result = status_t::none;
        for (; row < a_rows.size(); ++row) {
            if (at == end) {
                result = status_t::short_file;
                break;
            }
            const unsigned type = *at;
            const unsigned idCode = type & 0xF;
            const unsigned offsetCode = (type >> 4) & 0x7;
            const bool scaled = (type & 0x80) != 0;
            if (idCode > 7) {
                result = status_t::unhandled_type;
                break;
            }
            if (scaled && scale == 0) {
                result = status_t::zero_pointer_size;
                break;
            }
            const std::size_t idSize = kOperandSize[idCode];
            const std::size_t offsetSize = kOperandSize[offsetCode];
            if (static_cast<std::size_t>(end - at) < 1 + idSize + offsetSize) {
                result = status_t::short_file;
                break;
            }
            const auto previous = id;
            id = form(idCode, id, load_exact(at + 1, idSize));
            unordered |= id < previous;
            const auto operand = load_exact(at + 1 + idSize, offsetSize);
            offset = scaled ? form(offsetCode, offset / scale, operand) * scale : form(offsetCode, offset, operand);
            a_rows[row] = { id, offset };
            at += 1 + idSize + offsetSize;
        }
        (void)a_in.skip(static_cast<std::size_t>(at - bytes.data()));
        return { result, !unordered };
    }

    bool file_missing(const std::filesystem::path& a_path)
    {
        std::error_code error;
        return std::filesystem::status(a_path, error).type() == std::filesystem::file_type::not_found;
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
            bytes.resize(done + std::min(*got, chunk));
            if (*got == 0) {
                break;
            }
        }
        return bytes;
    }

    void sort(std::span<entry_t> a_rows) noexcept
    {
        std::stable_sort(a_rows.begin(), a_rows.end(), [](const entry_t& a_lhs, const entry_t& a_rhs) { return a_lhs.id < a_rhs.id; });
    }

    status_t decode(reader_t& a_in, std::uint32_t a_pointerSize, std::span<entry_t> a_rows) noexcept
    {
        const auto [status, ascending] = unpack(a_in, a_pointerSize, a_rows);
        if (status == status_t::none && !ascending) {
            sort(a_rows);
        }
        return status;
    }

    const entry_t* find(std::span<const entry_t> a_rows, std::uint64_t a_id) noexcept
    {
        const auto it = std::lower_bound(a_rows.begin(), a_rows.end(), a_id,
                                         [](const entry_t& a_row, std::uint64_t a_value) { return a_row.id < a_value; });
        return it != a_rows.end() && it->id == a_id ? &*it : nullptr;
    }

    std::vector<std::uint8_t> encode(std::span<const entry_t> a_rows, const Version& a_version, std::string_view a_name,
                                     std::uint32_t a_pointerSize)
    {
        std::vector<entry_t> rows(a_rows.begin(), a_rows.end());
        sort(rows);

        std::vector<std::uint8_t> out;
        out.reserve(32 + a_name.size() + rows.size() * 5);
        put(out, kFormat, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            put(out, a_version[i], 4);
        }
        put(out, a_name.size(), 4);
        out.insert(out.end(), a_name.begin(), a_name.end());
        put(out, a_pointerSize, 4);
        put(out, rows.size(), 4);

        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        for (const auto& row : rows) {
            const auto idOperand = shortest(id, row.id);
            auto offsetOperand = shortest(offset, row.offset);
            bool scaled = false;
            if (a_pointerSize != 0 && row.offset % a_pointerSize == 0) {
                const auto scaledOperand = shortest(offset / a_pointerSize, row.offset / a_pointerSize);
                if (kOperandSize[scaledOperand.code] < kOperandSize[offsetOperand.code]) {
                    offsetOperand = scaledOperand;
                    scaled = true;
                }
            }
            out.push_back(static_cast<std::uint8_t>(idOperand.code | (offsetOperand.code << 4) | (scaled ? 0x80 : 0)));
            put(out, idOperand.value, kOperandSize[idOperand.code]);
            put(out, offsetOperand.value, kOperandSize[offsetOperand.code]);
            id = row.id;
            offset = row.offset;
        }
        return out;
    }

    std::string file_name(const Version& a_version, Platform a_platform)
    {
        auto name = fmt::format("versionlib-{}", a_version.string('-'));
        if (a_platform != Platform::kSteam) {
            name += fmt::format("-{}", static_cast<std::int32_t>(a_platform));
        }
        return name + ".bin";
    }

    std::string mapping_name(const Version& a_version, Platform a_platform)
    {
        return fmt::format("AddressLibrary-Offsets-v{}-{}-{}", kFormat, a_version.string('-'), static_cast<std::int32_t>(a_platform));
    }

    std::string missing_file_text(std::string_view a_path)
    {
        return fmt::format("Failed to find address library file: \n{}", a_path);
    }

    std::string unsupported_format_text(std::uint32_t a_format)
    {
        return fmt::format(
            "Unsupported address library format: {}\n"
            "Compiled IDDatabase version: {}\n"
            "This means this script extender plugin is incompatible with the address library available for this version of the game, and thus does not support it.",
            a_format, kFormat);
    }

    std::string version_mismatch_text(const Version& a_readIn)
    {
        return fmt::format("Address library version mismatch.\nRead-in: {}", a_readIn.string());
    }

    std::string short_file_text(std::string_view a_path, const Version& a_running, bool a_steam)
    {
        return fmt::format(
            "Failed to locate an appropriate address library with the path: {}\n"
            "This means you are either missing the address library for this specific version of the game or running on unsupported platform.\n"
            "Please continue to the mod page for address library to download an appropriate version or platform. \n"
            "If one is not available, then it is likely that address library has not yet added support for this version of the game or this platform.\n"
            "Current version: {}\n"
            "Current platform: {}",
            a_path, a_running.string(), a_steam ? "Steam" : "Microsoft Store");
    }

    std::string unknown_id_text(std::uint64_t a_id)
    {
        return fmt::format(
            "Failed to find the id within the address library: {}\n"
            "Compiled IDDatabase version: {}\n"
            "This means this script extender plugin is incompatible with the address library for this version of the game, and thus does not support it.",
            a_id, kFormat);
    }

    namespace
    {
        // "Damaged address library: <what>", the file, and what to do.
        std::string damaged_text(std::string_view a_what, std::string_view a_path)
        {
            return fmt::format("Damaged address library: {}\nFile: {}\nThe file is damaged. Please download the address library again.",
                               a_what, a_path);
        }
    }

    std::string damaged_address_text(std::uint64_t a_id, std::uint64_t a_offset, AddressKind a_kind, std::string_view a_path)
    {
        return damaged_text(fmt::format("the id {} gives the offset 0x{:X}, which lies outside the game's {}.", a_id, a_offset,
                                        a_kind == AddressKind::function ? "code" : "image"),
                            a_path);
    }

    std::string pointer_size_text(std::uint32_t a_pointerSize, std::string_view a_path)
    {
        return damaged_text(fmt::format("the pointer size is {} where the game's is {}.", a_pointerSize, kGamePointerSize), a_path);
    }

    status_t game_pointer_size(const header_t& a_header) noexcept
    {
        return a_header.pointerSize == kGamePointerSize ? status_t::none : status_t::foreign_pointer_size;
    }

    std::string failure_text(status_t a_error, const opened_t& a_file, std::string_view a_path, const Version& a_running,
                             bool a_steam)
    {
        switch (a_error) {
        case status_t::none:
            break;
        case status_t::short_file:
        case status_t::no_entries:  // as damaged as a file cut short: the same advice
            return short_file_text(a_path, a_running, a_steam);
        case status_t::unsupported_format:
            return unsupported_format_text(a_file.format);
        case status_t::version_mismatch:
            return version_mismatch_text(a_file.header.version);
        case status_t::unhandled_type:
            return std::string(kUnhandledTypeText);
        case status_t::zero_pointer_size:
            return std::string(kZeroPointerSizeText);
        case status_t::foreign_pointer_size:
            return pointer_size_text(a_file.header.pointerSize, a_path);
        }
        return {};
    }
}
