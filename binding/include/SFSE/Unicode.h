#pragma once
// UTF-8 <-> UTF-16 through the system's converter (code page 65001, no flags).

#include <optional>
#include <string>
#include <string_view>

namespace SFSE::detail
{
    [[nodiscard]] std::optional<std::wstring> utf8_to_utf16(std::string_view a_in);
    [[nodiscard]] std::optional<std::string> utf16_to_utf8(std::wstring_view a_in);

    // A path as UTF-8 for a message, so the box and the log show it whatever its characters;
    // "<unknown filename>" when it cannot be converted.
    [[nodiscard]] std::string shown_path(std::wstring_view a_path);
}
