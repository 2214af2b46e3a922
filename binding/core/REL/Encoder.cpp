/*
 * Writes rows as a compact address database: a header, then for each row a type byte, the
 * identifier's operand and the offset's operand. Rows are sorted in a copy and coded against the
 * row before, so small steps take few bytes. A decoder has to walk the entries from the start in
 * the same order.
 */
#include "REL/Encoder.h"

#include <algorithm>
#include <initializer_list>

namespace REL::database
{
    namespace
    {
        // Lowest byte first: 0x1234 in two bytes is written as 34 12. A size of 0 writes nothing.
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
            // Both differences wrap as unsigned numbers, so a step shows up as small in one
            // direction only. From 10 to 7, up is huge and down is 3, which selects code 3. An
            // unchanged value gives up = 0 and code 2.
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
            // Absolute values come after the differences of the same width. From 0x100000 to
            // 0x1234 the step down is 0xFEDCC, too wide for two bytes, but the target itself fits.
            if (a_target <= 0xFFFF) {
                return { 6, a_target };
            }
            if (a_target <= 0xFFFF'FFFF) {
                return { 7, a_target };
            }
            return { 0, a_target };
        }

        struct offset_operand_t
        {
            operand_t operand;
            bool scaled;
        };

        // The offset's shortest operand, counted in pointer sizes when that is strictly shorter
        // (possible only for an offset that is a multiple of a pointer size other than 0).
        [[nodiscard]] offset_operand_t shortest_offset(
            std::uint64_t a_previous, std::uint64_t a_target, std::uint32_t a_pointerSize) noexcept
        {
            const auto plain = shortest(a_previous, a_target);
            if (a_pointerSize == 0 || a_target % a_pointerSize != 0) {
                return { plain, false };
            }
            // With pointer size 8, going from 0x1000 to 0x1400 is a step of 0x400, which takes two
            // bytes, but 0x80 when scaled, which takes one. The previous offset may round down
            // here, and a decoder must divide it the same way.
            const auto scaled = shortest(a_previous / a_pointerSize, a_target / a_pointerSize);
            if (kOperandSize[scaled.code] < kOperandSize[plain.code]) {
                return { scaled, true };
            }
            return { plain, false };
        }

        void put_words(std::vector<std::uint8_t>& a_out, std::initializer_list<std::uint32_t> a_words)
        {
            for (const auto word : a_words) {
                put(a_out, word, 4);
            }
        }
    }

    std::vector<std::uint8_t> encode(
        std::span<const entry_t> a_rows, const Version& a_version, std::string_view a_name, std::uint32_t a_pointerSize)
    {
        std::vector<entry_t> rows(a_rows.begin(), a_rows.end());
        sort(rows);

        std::vector<std::uint8_t> out;
        // The fixed header fields are eight words of 4 bytes. Five bytes per row is only an
        // estimate, and the vector grows if the rows need more.
        out.reserve(32 + a_name.size() + rows.size() * 5);
        // The header: format, version, the name's length and bytes, pointer size, entry count.
        put_words(out,
            { kFormat, a_version[0], a_version[1], a_version[2], a_version[3],
                static_cast<std::uint32_t>(a_name.size()) });
        out.insert(out.end(), a_name.begin(), a_name.end());
        put_words(out, { a_pointerSize, static_cast<std::uint32_t>(rows.size()) });

        // The first row is coded against zeros, so a decoder must start from zeros too.
        entry_t previous{ 0, 0 };
        for (const auto& row : rows) {
            const auto id = shortest(previous.id, row.id);
            const auto offset = shortest_offset(previous.offset, row.offset, a_pointerSize);
            out.push_back(type_byte(id.code, offset.operand.code, offset.scaled));
            put(out, id.value, kOperandSize[id.code]);
            put(out, offset.operand.value, kOperandSize[offset.operand.code]);
            // Keeps the full offset even after a scaled entry, because the next row chooses its
            // own scaling.
            previous = row;
        }
        return out;
    }
}
