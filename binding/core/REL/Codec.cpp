/*
 * Decodes an address library into rows of identifier and offset, and looks identifiers up in them.
 * open reads the header and leaves its reader at the first entry; decode then unpacks from that
 * reader into the caller's table and sorts it if needed, which find relies on. Each entry is a
 * type byte and up to two operands, and its values may build on those of the entry before, so
 * entries can only be decoded in sequence. Failures come back as a status.
 */
#include "REL/Codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <fmt/format.h>

namespace REL::database
{
    namespace
    {
        // Bytes of the whole entry for each type byte.
        constexpr auto kEntrySize = [] {
            std::array<std::uint8_t, 256> sizes{};
            for (unsigned type = 0; type < 256; ++type) {
                // The mask keeps the index in range for type bytes with an unhandled identifier
                // code. Their sizes mean nothing, and unpack leaves its fast loop before using
                // one.
                sizes[type] =
                    static_cast<std::uint8_t>(1 + kOperandSize[type & kCodeMask] + kOperandSize[offset_code(type)]);
            }
            return sizes;
        }();

        // Each code as masks, so that forming a value takes no branch:
        // value = (previous & keep) + (operand negated when negate is all ones) + plus.
        struct code_t
        {
            std::uint64_t operand;  // mask of the operand's bytes
            // All ones to build on the previous value, zero to ignore it.
            std::uint64_t keep;
            std::uint64_t negate;
            std::uint64_t plus;
        };
        constexpr std::uint64_t kAll = ~std::uint64_t{ 0 };
        constexpr code_t kCodes[8] = {
            { kAll, 0, 0, 0 },          // the operand
            { 0, kAll, 0, 1 },          // previous + 1
            { 0xFF, kAll, 0, 0 },       // previous + operand
            { 0xFF, kAll, kAll, 0 },    // previous - operand
            { 0xFFFF, kAll, 0, 0 },     // previous + operand
            { 0xFFFF, kAll, kAll, 0 },  // previous - operand
            { 0xFFFF, 0, 0, 0 },        // the operand
            { 0xFFFF'FFFF, 0, 0, 0 },   // the operand
        };

        [[nodiscard]] inline std::uint64_t form(
            unsigned a_code, std::uint64_t a_previous, std::uint64_t a_operand) noexcept
        {
            const auto& code = kCodes[a_code];
            const auto operand = a_operand & code.operand;
            // With negate all ones, the xor and subtraction give the two's complement: previous
            // 100 and operand 5 under code 3 give 100 + (-5) = 95. With negate zero the operand
            // passes unchanged.
            return (a_previous & code.keep) + ((operand ^ code.negate) - code.negate) + code.plus;
        }

        // An 8-byte little-endian load; the bytes past the operand are masked off by form().
        [[nodiscard]] inline std::uint64_t load8(const std::uint8_t* a_at) noexcept
        {
            // Eight bytes must be readable at a_at, however short the operand is. The copy allows
            // any alignment.
            std::uint64_t value;
            std::memcpy(&value, a_at, sizeof(value));
            return value;
        }

        // Exactly a_size bytes, for entries near the end of the input.
        [[nodiscard]] inline std::uint64_t load_exact(const std::uint8_t* a_at, std::size_t a_size) noexcept
        {
            // A size of 0 yields 0, which suits the code without an operand; a size above 8 would
            // shift too far.
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < a_size; ++i) {
                value |= std::uint64_t{ a_at[i] } << (8 * i);
            }
            return value;
        }

    }

    // a_format is handed out separately, so the caller can still report the number when the format
    // is refused. After a failure the fields not yet reached keep their cleared values.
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
        // An overlong name is cut to leave the buffer's last byte as it was cleared, but the
        // reader still skips the full length, or the next fields would be read from inside the
        // name.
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
            // A null a_expected accepts any version.
            if (a_expected && result.header.version != *a_expected) {
                result.error = status_t::version_mismatch;
            } else if (result.header.addressCount == 0) {
                result.error = status_t::no_entries;
            } else if (result.entries.remaining() < result.header.addressCount) {
                // Every entry takes at least its type byte, so a count above the remaining bytes
                // cannot be true. Checking here lets a caller size its table by the count.
                result.error = status_t::short_file;
            }
        }
        return result;
    }

    // Fills a_rows in file order and reports whether the identifiers never fell. On failure the
    // rows before the bad entry are written and the reader stands at that entry.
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
            // Without a pointer size a scaled entry has no meaning, so it is refused here as well.
            const unsigned refused =
                a_pointerSize ? kUnhandledIdBit : kUnhandledIdBit | kScaledBit;  // left to the careful loop to name
            // A whole longest entry ahead also covers both 8-byte loads, which may read past short
            // operands.
            for (; row < a_rows.size() && static_cast<std::size_t>(end - at) >= kLongestEntry; ++row) {
                const unsigned type = *at;
                if (type & refused) {
                    // Neither at nor row has moved, so the careful loop meets this same entry and
                    // returns its error.
                    break;
                }
                const unsigned idCode = id_code(type);
                const unsigned offsetCode = offset_code(type);
                // The scaled flag becomes 1 or 0, so with pointer size 8 the shift is 3 or 0
                // without a branch.
                const unsigned scale = (type >> kScaledShift) * shift;
                const auto previous = id;
                id = form(idCode, id, load8(at + 1));
                unordered |= id < previous;
                // Scaled values are formed in pointer units: from 0x1000 with size 8, "previous +
                // 1" goes 0x200, 0x201, then back to 0x1008.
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
            const unsigned idCode = id_code(type);
            const unsigned offsetCode = offset_code(type);
            const bool scaled = is_scaled(type);
            // Must precede the table lookups below, since a code above the mask would index past
            // their eight entries.
            if (idCode > kCodeMask) {
                result = status_t::unhandled_type;
                break;
            }
            // Guards the division below.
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
            // The division drops any remainder: from 0x1003 with size 8, "previous + 1" gives
            // 0x1008, just as the shifts do.
            offset = scaled ? form(offsetCode, offset / scale, operand) * scale : form(offsetCode, offset, operand);
            a_rows[row] = { id, offset };
            at += 1 + idSize + offsetSize;
        }
        (void)a_in.skip(static_cast<std::size_t>(at - bytes.data()));
        return { result, !unordered };
    }

    void sort(std::span<entry_t> a_rows) noexcept
    {
        // Stable, so rows with equal identifiers stay in file order and find returns the earliest
        // of them. Equal neighbours do not count as unordered in unpack, so the same holds when
        // sorting is skipped.
        std::stable_sort(a_rows.begin(), a_rows.end(),
            [](const entry_t& a_lhs, const entry_t& a_rhs) { return a_lhs.id < a_rhs.id; });
    }

    status_t decode(reader_t& a_in, std::uint32_t a_pointerSize, std::span<entry_t> a_rows) noexcept
    {
        const auto [status, ascending] = unpack(a_in, a_pointerSize, a_rows);
        // After a failure the rows are left unsorted and must not be passed to find.
        if (status == status_t::none && !ascending) {
            sort(a_rows);
        }
        return status;
    }

    const entry_t* find(std::span<const entry_t> a_rows, std::uint64_t a_id) noexcept
    {
        // Needs rows ascending by identifier. The lower bound may be the next larger identifier or
        // the end, hence the check before returning a pointer into the caller's rows.
        const auto it = std::lower_bound(a_rows.begin(), a_rows.end(), a_id,
            [](const entry_t& a_row, std::uint64_t a_value) { return a_row.id < a_value; });
        return it != a_rows.end() && it->id == a_id ? &*it : nullptr;
    }

    status_t game_pointer_size(const header_t& a_header) noexcept
    {
        // Kept apart from open and decode, which accept other pointer sizes; a caller that needs
        // the game's own size asks here.
        return a_header.pointerSize == kGamePointerSize ? status_t::none : status_t::foreign_pointer_size;
    }
}
