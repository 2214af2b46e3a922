/*
 * Turns rows into packed bytes by storing each identifier and offset relative to the row before
 * it. EncodeLibrary writes the header through Put, then asks Cheapest for one code per value and
 * joins the two codes in a control byte, with their operands behind it. Cheapest tests its
 * candidates against Formed, the rule that rebuilds a value, so a chosen code reproduces its
 * target exactly. The previous identifier and offset start at 0 and carry from row to row, so
 * changing one row can change the bytes of the next.
 */
#include "LibraryEncoder.h"

#include <fmt/format.h>

#include <array>

namespace sim
{
    namespace
    {
        constexpr std::uint32_t kFormat = 2;
        constexpr std::uint8_t kScaled = 0x80;
        constexpr unsigned kOffsetShift = 4;

        // Operand bytes of the eight codes, and how each forms a value from the previous one.
        constexpr std::array<std::size_t, 8> kOperandBytes = { 8, 0, 1, 1, 2, 2, 2, 4 };

        std::uint64_t Formed(unsigned a_code, std::uint64_t a_previous, std::uint64_t a_operand)
        {
            switch (a_code) {
            case 1:
                return a_previous + 1;
            case 2:
            case 4:
                return a_previous + a_operand;
            case 3:
            case 5:
                return a_previous - a_operand;
            default:  // 0, 6, 7: the operand itself
                return a_operand;
            }
        }

        struct Choice
        {
            unsigned code;
            std::uint64_t operand;
        };

        // The code with the fewest operand bytes whose operand fits and forms a_target; the
        // first such code on a tie.
        Choice Cheapest(std::uint64_t a_previous, std::uint64_t a_target)
        {
            Choice best{ 0, a_target };
            for (unsigned code = 1; code < kOperandBytes.size(); ++code) {
                // One operand byte allows up to 255, two up to 65535. Code 0 stays out of the loop
                // because its 8 bytes would shift by 64, which is undefined; it is the fallback
                // that fits every value.
                const std::uint64_t limit =
                    kOperandBytes[code] == 0 ? 0 : (std::uint64_t{ 1 } << (8 * kOperandBytes[code])) - 1;
                std::uint64_t operand = 0;
                if (code == 2 || code == 4) {
                    // Unsigned subtraction wraps when the target lies below the previous value,
                    // and so large an operand normally fails the limit. From 100 to 105, code 2
                    // gets 5 while code 3 gets a huge number.
                    operand = a_target - a_previous;
                } else if (code == 3 || code == 5) {
                    operand = a_previous - a_target;
                } else if (code != 1) {
                    operand = a_target;
                }
                // Code 1 has operand 0, which fits every time, so only the Formed test rejects it
                // when the step is not exactly 1.
                if (operand <= limit && Formed(code, a_previous, operand) == a_target &&
                    kOperandBytes[code] < kOperandBytes[best.code]) {
                    best = { code, operand };
                }
            }
            return best;
        }

        // Lowest byte first; a count of 0 writes nothing, as code 1 needs.
        void Put(std::vector<std::uint8_t>& a_out, std::uint64_t a_value, std::size_t a_bytes)
        {
            for (std::size_t i = 0; i < a_bytes; ++i) {
                a_out.push_back(static_cast<std::uint8_t>(a_value >> (8 * i)));
            }
        }
    }

    std::vector<std::uint8_t> EncodeLibrary(std::span<const LibraryRow> a_rows, const GameVersion& a_version,
        std::string_view a_name, std::uint32_t a_pointerSize)
    {
        std::vector<std::uint8_t> out;
        Put(out, kFormat, 4);
        for (const std::uint16_t part : { a_version.major, a_version.minor, a_version.patch, a_version.build }) {
            Put(out, part, 4);
        }
        Put(out, a_name.size(), 4);
        out.insert(out.end(), a_name.begin(), a_name.end());
        Put(out, a_pointerSize, 4);
        Put(out, a_rows.size(), 4);

        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        bool preferScaled = false;
        for (const auto& row : a_rows) {
            const auto idChoice = Cheapest(id, row.id);
            auto offsetChoice = Cheapest(offset, row.offset);
            bool scaled = false;
            if (a_pointerSize != 0 && row.offset % a_pointerSize == 0) {
                // Both offsets are divided, so the difference shrinks too: with pointer size 8,
                // going from 0x1000 to 0x1400 takes two bytes plain (0x400) but one scaled (0x80).
                const auto scaledChoice = Cheapest(offset / a_pointerSize, row.offset / a_pointerSize);
                const auto plain = kOperandBytes[offsetChoice.code];
                const auto shorter = kOperandBytes[scaledChoice.code];
                if (shorter < plain || (shorter == plain && preferScaled)) {
                    offsetChoice = scaledChoice;
                    scaled = true;
                }
                // Flips on every row whose offset is a multiple, even when length alone decided,
                // so ties do not strictly alternate.
                preferScaled = !preferScaled;
            }
            // Identifier code in the low bits, offset code from bit 4, scaling in bit 7: codes 1
            // and 2 with scaling give 0xA1.
            out.push_back(
                static_cast<std::uint8_t>(idChoice.code | offsetChoice.code << kOffsetShift | (scaled ? kScaled : 0)));
            Put(out, idChoice.operand, kOperandBytes[idChoice.code]);
            Put(out, offsetChoice.operand, kOperandBytes[offsetChoice.code]);
            id = row.id;
            offset = row.offset;
        }
        return out;
    }

    std::string LibraryFileName(const GameVersion& a_version, bool a_steam)
    {
        return fmt::format("versionlib-{}{}.bin", a_version.Text('-'), a_steam ? "" : "-1");
    }
}
