#pragma once
// Text rules of the fatal stop, kept free of Win32 so they can be tested anywhere.

#include <cstdint>
#include <string>
#include <string_view>

namespace SFSE::detail
{
    // Lexical normal form of a path: empty, "." and redundant separators dropped, ".." folded
    // into its parent, every separator written as a backslash.
    [[nodiscard]] std::string normalize_path(std::string_view a_path);

    // The part of a normalised path after its first folder named "include" or "src";
    // the whole path when there is no such folder.
    [[nodiscard]] std::string source_relative_path(std::string_view a_normalized);

    // "<relative path>(<line>): <message>", the text of the fatal message box.
    [[nodiscard]] std::string fatal_body(
        std::string_view a_file, std::uint_least32_t a_line, std::string_view a_message);
}
