/*
 * Joins and splits wide Windows paths purely as text, taking both slashes as separators and giving
 * a bare drive such as C: special treatment.
 */
#include "SFSE/WidePath.h"

namespace SFSE::detail
{
    namespace
    {
        constexpr bool is_separator(wchar_t a_ch) noexcept { return a_ch == L'\\' || a_ch == L'/'; }

        constexpr bool is_bare_drive(std::wstring_view a_path) noexcept
        {
            return a_path.size() == 2 && a_path[1] == L':';
        }
    }

    std::wstring join_path(std::wstring_view a_folder, std::wstring_view a_name)
    {
        std::wstring path{ a_folder };
        // C: and a.txt give C:a.txt, which is relative to the drive's current folder; a backslash
        // would turn it into the root.
        if (!a_folder.empty() && !is_separator(a_folder.back()) && !is_bare_drive(a_folder)) {
            path.push_back(L'\\');
        }
        path.append(a_name);
        return path;
    }

    std::wstring path_file_name(std::wstring_view a_path)
    {
        const auto last = a_path.find_last_of(L"\\/");
        if (last != std::wstring_view::npos) {
            return std::wstring(a_path.substr(last + 1));
        }
        // Without a separator, C:a.txt still gives a.txt.
        return std::wstring(is_bare_drive(a_path.substr(0, 2)) ? a_path.substr(2) : a_path);
    }
}
