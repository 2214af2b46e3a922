#pragma once
// UTF-16 <-> UTF-8 for the host's Win32 calls.

#include <string>
#include <string_view>

namespace sim
{
    [[nodiscard]] std::string Narrow(std::wstring_view a_text);
    [[nodiscard]] std::wstring Widen(std::string_view a_text);
}
