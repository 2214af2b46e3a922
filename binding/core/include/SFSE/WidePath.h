#pragma once
// Windows paths as wide strings, joined and split as std::filesystem::path does under Windows. The DLL keeps
// std::filesystem out: it would link libstdc++'s streams and locale facets.

#include <string>
#include <string_view>

namespace SFSE::detail
{
    // a_folder, a separator unless a_folder is empty, ends with one or is a bare drive ("C:"),
    // then a_name, a relative path.
    [[nodiscard]] std::wstring join_path(std::wstring_view a_folder, std::wstring_view a_name);

    // The part after the last separator (or after a leading drive "C:"): empty when the path
    // ends with a separator.
    [[nodiscard]] std::wstring path_file_name(std::wstring_view a_path);
}
