#pragma once
// Paths in the check's messages and reports are UTF-8, whatever the system's code page.

#include <filesystem>
#include <string>

namespace check
{
    inline std::string utf8(const std::filesystem::path& a_path)
    {
        const auto text = a_path.u8string();
        return { text.begin(), text.end() };
    }

    // With the system's separators (backslashes on Windows).
    inline std::string shown(const std::filesystem::path& a_relative)
    {
        return utf8(std::filesystem::path(a_relative).make_preferred());
    }
}
