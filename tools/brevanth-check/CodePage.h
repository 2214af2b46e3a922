#pragma once
// The characters of a path the script extender cannot use: its ANSI file functions pass on only
// those with an exact byte in the ANSI code page (Windows tells it; elsewhere, as Proton, 1252).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace check
{
    using InCodePage = std::function<bool(char32_t)>;

    struct CodePage
    {
        std::uint32_t number{ 1252 };
        InCodePage has;  // empty: the rule of 1252
    };

    // Bytes 0x80 to 0x9F; others are their own code points, as are the five bytes 1252 leaves undefined.
    inline constexpr std::array<char16_t, 32> kWindows1252High{ 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
        0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
        0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

    [[nodiscard]] bool in_windows_1252(char32_t a_char) noexcept;

    // Each once, in order of appearance (UTF-8); empty when the extender can use the path.
    [[nodiscard]] std::string outside_code_page(const std::filesystem::path& a_path, const CodePage& a_page);
}
