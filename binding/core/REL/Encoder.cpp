#include "REL/Encoder.h"

#include <algorithm>

namespace REL::database
{
    namespace
    {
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
            out.push_back(type_byte(idOperand.code, offsetOperand.code, scaled));
            put(out, idOperand.value, kOperandSize[idOperand.code]);
            put(out, offsetOperand.value, kOperandSize[offsetOperand.code]);
            id = row.id;
            offset = row.offset;
        }
        return out;
    }
}
