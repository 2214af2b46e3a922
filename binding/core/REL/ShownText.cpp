/*
 * Prepares text and numbers for display. shown_text walks a string character by character:
 * utf8_length measures each one, terminal_control tells whether it would steer the terminal, and
 * whatever fails either test is written as \x escapes.
 */
#include "REL/ShownText.h"

#include <algorithm>

#include <fmt/format.h>

namespace REL
{
    std::size_t utf8_length(std::string_view a_text) noexcept
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(a_text[i]); };
        // The first byte is read unchecked, so a_text must not be empty; shown_text's loop
        // condition sees to that.
        const auto lead = utf8_lead(byte(0));
        if (lead.length == 0 || lead.length > a_text.size()) {
            return 0;
        }
        for (std::size_t i = 1; i < lead.length; ++i) {
            // In UTF-8 only the second byte's range depends on the lead byte: after E0 it must be
            // A0 to BF. Later bytes take 80 to BF.
            if (byte(i) < (i == 1 ? lead.low : 0x80) || byte(i) > (i == 1 ? lead.high : 0xBF)) {
                return 0;
            }
        }
        return lead.length;
    }

    std::optional<char32_t> terminal_control(std::string_view a_character) noexcept
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(a_character[i]); };
        char32_t code = 0;
        switch (a_character.size()) {
        case 1:
            code = byte(0);
            break;
        case 2:
            // The bytes C2 9B give 2 << 6 | 0x1B = 0x9B, which the test below counts as a control.
            // The bytes must already have passed utf8_length.
            code = (char32_t{ byte(0) } & 0x1F) << 6 | (byte(1) & 0x3F);
            break;
        case 3:
            code = (char32_t{ byte(0) } & 0x0F) << 12 | (char32_t{ byte(1) } & 0x3F) << 6 | (byte(2) & 0x3F);
            break;
        // Four-byte characters start at 0x10000, above every code tested below.
        default:
            return std::nullopt;
        }
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
            code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        return control ? std::optional<char32_t>(code) : std::nullopt;
    }

    std::string grouped_number(std::uintmax_t a_number)
    {
        auto digits = std::to_string(a_number);
        // Works from the right, so an insertion never shifts a place still to come: 1234567
        // becomes 1234,567 and then 1,234,567. Stopping at 3 keeps 123 free of a leading comma.
        for (auto at = digits.size(); at > 3; at -= 3) {
            digits.insert(at - 3, ",");
        }
        return digits;
    }

    std::string shown_text(std::string_view a_text, std::size_t a_keep)
    {
        std::string out;
        std::size_t kept = 0;
        for (std::size_t at = 0; at < a_text.size(); ++kept) {
            // Tested only while text remains, so a text of exactly a_keep characters gets no
            // ellipsis. An escaped character, or a single invalid byte, counts as one.
            if (kept == a_keep) {
                return out + fmt::format("… {} bytes", grouped_number(a_text.size()));
            }
            const auto length = utf8_length(a_text.substr(at));
            if (length == 0 || terminal_control(a_text.substr(at, length))) {
                // An invalid byte has length 0 but must still advance by one, or the loop would
                // never end; decoding resumes at the next byte.
                for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(a_text[at + i]));
                }
                at += std::max<std::size_t>(length, 1);
                continue;
            }
            out.append(a_text.substr(at, length));
            at += length;
        }
        return out;
    }
}
