#pragma once
// Text taken from a file (a settings value, a version string, a number in a CSV) made safe to
// print on a terminal, for the tools that show what they read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace REL
{
    // What a UTF-8 lead byte allows: the length of the sequence it begins (0: it begins none), and
    // the bounds of the byte after it, which refuse overlong forms, surrogates and code points past U+10FFFF.
    struct Utf8Lead
    {
        std::size_t length;
        unsigned low;
        unsigned high;
    };

    [[nodiscard]] constexpr Utf8Lead utf8_lead(unsigned a_lead) noexcept
    {
        const std::size_t length = a_lead < 0x80 ? 1
            : a_lead >= 0xC2 && a_lead <= 0xDF   ? 2
            : a_lead >= 0xE0 && a_lead <= 0xEF   ? 3
            : a_lead >= 0xF0 && a_lead <= 0xF4   ? 4
                                                 : 0;
        return { length,
            a_lead == 0xE0       ? 0xA0u
                : a_lead == 0xF0 ? 0x90u
                                 : 0x80u,
            a_lead == 0xED       ? 0x9Fu
                : a_lead == 0xF4 ? 0x8Fu
                                 : 0xBFu };
    }

    // The length of the UTF-8 sequence at the start of a_text, or 0 when it is none (an overlong
    // form, a surrogate or a cut sequence included).
    [[nodiscard]] std::size_t utf8_length(std::string_view a_text) noexcept;

    // The code point of a_character when a terminal acts on it instead of showing it: C0, DEL, C1 (U+009B opens a
    // sequence like ESC [), or a direction mark that reorders the text after it (U+061C, U+200E, U+200F, U+202A to
    // U+202E, U+2066 to U+2069).
    [[nodiscard]] std::optional<char32_t> terminal_control(std::string_view a_character) noexcept;

    // Each such control and each byte that is no part of UTF-8 shown as \xNN per byte (U+202E as \xe2\x80\xae); past
    // a_keep characters, cut with "… N bytes" naming the whole size.
    [[nodiscard]] std::string shown_text(std::string_view a_text, std::size_t a_keep = 64);

    // 52428800 -> "52,428,800".
    [[nodiscard]] std::string grouped_number(std::uintmax_t a_number);
}
