#include "CodePage.h"

#include <algorithm>
#include <array>
#include <exception>

namespace check
{
    bool in_windows_1252(char32_t a_char) noexcept
    {
        // Bytes 0x80 to 0x9F: these characters, and the five bytes 1252 leaves undefined, which
        // stand for the control characters of the same number.
        static constexpr std::array<char32_t, 32> kHigh = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
            0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
            0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
        if (a_char < 0x80 || (a_char >= 0xA0 && a_char <= 0xFF)) {
            return true;
        }
        return std::find(kHigh.begin(), kHigh.end(), a_char) != kHigh.end();
    }

    std::string outside_code_page(const std::filesystem::path& a_path, const CodePage& a_page)
    {
        std::u32string characters;
        try {
            characters = a_path.u32string();
        } catch (const std::exception&) {
            return {};  // a name that is no text at all (not UTF-8): nothing can be said of it
        }
        std::u32string outside;
        for (const auto c : characters) {
            const bool fits = a_page.has ? a_page.has(c) : in_windows_1252(c);
            if (!fits && outside.find(c) == std::u32string::npos) {
                outside += c;
            }
        }
        const auto text = std::filesystem::path(outside).u8string();
        return { text.begin(), text.end() };
    }
}
