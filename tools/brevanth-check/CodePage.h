#pragma once
// Which characters of a path the script extender cannot use: it names every file through the
// ANSI file functions, which pass on only the characters with an exact byte form in the system's
// ANSI code page. The Windows build asks Windows; elsewhere (Proton) the code page is 1252.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace check
{
    // Whether a character has an exact byte form in the ANSI code page.
    using InCodePage = std::function<bool(char32_t)>;

    struct CodePage
    {
        std::uint32_t number{ 1252 };
        InCodePage has;  // empty: the rule of 1252
    };

    // Code page 1252's characters for bytes 0x80 to 0x9F; the other bytes are their own code points.
    // The five bytes 1252 leaves undefined stand for the control characters of the same number.
    inline constexpr std::array<char16_t, 32> kWindows1252High{ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
        0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
        0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

    [[nodiscard]] bool in_windows_1252(char32_t a_char) noexcept;

    // The characters of a_path outside a_page, each once, in the order they first appear (UTF-8);
    // empty when the extender can use the path.
    [[nodiscard]] std::string outside_code_page(const std::filesystem::path& a_path, const CodePage& a_page);
}
