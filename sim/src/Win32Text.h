#pragma once
// UTF-16 <-> UTF-8 for the host's Win32 calls, and the ANSI code page's texts read as UTF-8.

#include <string>
#include <string_view>

namespace sim
{
    [[nodiscard]] std::string Narrow(std::wstring_view a_text);
    [[nodiscard]] std::wstring Widen(std::string_view a_text);
    // A text of the ANSI code page (what the "A" functions take and give) as UTF-8.
    [[nodiscard]] std::string FromAnsi(std::string_view a_text);
}
