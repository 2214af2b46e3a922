#include "REL/ShownText.h"

#include <algorithm>

#include <fmt/format.h>

namespace REL
{
    namespace
    {
        // The length of the UTF-8 sequence at the start of a_text, or 0 when it is none (an
        // overlong form, a surrogate or a cut sequence included).
        std::size_t sequence_length(std::string_view a_text) noexcept
        {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(a_text[i]); };
            const unsigned lead = byte(0);
            const std::size_t length = lead < 0x80 ? 1
                : lead >= 0xC2 && lead <= 0xDF     ? 2
                : lead >= 0xE0 && lead <= 0xEF     ? 3
                : lead >= 0xF0 && lead <= 0xF4     ? 4
                                                   : 0;
            if (length == 0 || length > a_text.size()) {
                return 0;
            }
            for (std::size_t i = 1; i < length; ++i) {
                if ((byte(i) & 0xC0) != 0x80) {
                    return 0;
                }
            }
            const unsigned second = length > 1 ? byte(1) : 0x80;
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
                return 0;
            }
            return length;
        }

        // U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069: a "right-to-left
        // override" makes a terminal show the text after it reversed.
        bool bidi_control(std::string_view a_sequence) noexcept
        {
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(a_sequence[i]); };
            if (a_sequence.size() == 2) {
                return byte(0) == 0xD8 && byte(1) == 0x9C;
            }
            if (a_sequence.size() != 3 || byte(0) != 0xE2) {
                return false;
            }
            return (byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE))) ||
                (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
        }

        std::string grouped(std::size_t a_number)
        {
            auto digits = std::to_string(a_number);
            for (auto at = digits.size(); at > 3; at -= 3) {
                digits.insert(at - 3, ",");
            }
            return digits;
        }
    }

    std::string shown_text(std::string_view a_text, std::size_t a_keep)
    {
        std::string out;
        std::size_t kept = 0;
        for (std::size_t at = 0; at < a_text.size(); ++kept) {
            if (kept == a_keep) {
                return out + fmt::format("… {} bytes", grouped(a_text.size()));
            }
            const auto length = sequence_length(a_text.substr(at));
            const auto lead = static_cast<unsigned char>(a_text[at]);
            // C0 controls, DEL and C1 controls (U+0080 to U+009F, C2 80 to C2 9F) are shown escaped,
            // and so are the marks that turn the direction of the text around it.
            const bool control = lead < 0x20 || lead == 0x7F ||
                (length == 2 && lead == 0xC2 && static_cast<unsigned char>(a_text[at + 1]) < 0xA0) ||
                (length >= 2 && bidi_control(a_text.substr(at, length)));
            if (length == 0 || control) {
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
