#pragma once
// Which characters of a path the script extender cannot use: it names every file through the
// ANSI file functions, which pass on only the characters with an exact byte form in the system's
// ANSI code page. The Windows build asks Windows; elsewhere (Proton) the code page is 1252.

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

    [[nodiscard]] bool in_windows_1252(char32_t a_char) noexcept;

    // The characters of a_path outside a_page, each once, in the order they first appear (UTF-8);
    // empty when the extender can use the path.
    [[nodiscard]] std::string outside_code_page(const std::filesystem::path& a_path, const CodePage& a_page);
}
