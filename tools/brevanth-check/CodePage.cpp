/*
 * Checks a path character by character against the ANSI code page, falling back to a built-in rule
 * for 1252 when the page brings no test of its own.
 */
#include "CodePage.h"

#include <algorithm>
#include <exception>

namespace check
{
    bool in_windows_1252(char32_t a_char) noexcept
    {
        if (a_char < 0x80 || (a_char >= 0xA0 && a_char <= 0xFF)) {
            return true;
        }
        // What is left is looked up by value: U+20AC is in the table and passes, U+0085 is not and
        // fails.
        return std::find(kWindows1252High.begin(), kWindows1252High.end(), a_char) != kWindows1252High.end();
    }

    std::string outside_code_page(const std::filesystem::path& a_path, const CodePage& a_page)
    {
        std::u32string characters;
        try {
            characters = a_path.u32string();
        } catch (const std::exception&) {
            return {};  // not UTF-8: nothing can be said of it
        }
        std::u32string outside;
        for (const auto c : characters) {
            const bool fits = a_page.has ? a_page.has(c) : in_windows_1252(c);
            // The result doubles as the list of characters already seen.
            if (!fits && outside.find(c) == std::u32string::npos) {
                outside += c;
            }
        }
        const auto text = std::filesystem::path(outside).u8string();
        return { text.begin(), text.end() };
    }
}
