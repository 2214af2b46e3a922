/*
 * Builds the body of a fatal error as "path(line): message". The path is first normalized as plain
 * text, without asking the file system, and then cut to what follows an include or src folder.
 * That order matters, since a folder cancelled by ".." must be gone before the search:
 * "C:/a/src/../include/x.h" becomes "C:\a\include\x.h" and then "x.h".
 */
#include "SFSE/FatalText.h"

#include <array>
#include <vector>

#include <fmt/format.h>

namespace SFSE::detail
{
    namespace
    {
        constexpr bool is_separator(char a_ch) noexcept { return a_ch == '/' || a_ch == '\\'; }
    }

    std::string normalize_path(std::string_view a_path)
    {
        // Root: an optional drive ("C:") and an optional leading separator.
        std::string root;
        std::size_t pos = 0;
        if (a_path.size() >= 2 && a_path[1] == ':') {
            root.append(a_path.substr(0, 2));
            pos = 2;
        }
        const bool rooted = pos < a_path.size() && is_separator(a_path[pos]);
        if (rooted) {
            root.push_back('\\');
        }

        // The parts are views into a_path, so nothing is copied until the result is joined.
        std::vector<std::string_view> parts;
        bool trailing_separator = false;
        while (pos < a_path.size()) {
            while (pos < a_path.size() && is_separator(a_path[pos])) {
                ++pos;
            }
            const std::size_t start = pos;
            while (pos < a_path.size() && !is_separator(a_path[pos])) {
                ++pos;
            }
            const auto part = a_path.substr(start, pos - start);
            // Only the last pass decides. A part is empty only when the path ends in separators,
            // so "a/b/" keeps one at its end while "a/b/." does not.
            trailing_separator = part.empty() && !parts.empty();
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                // A ".." removes the part before it, unless that is itself a kept "..": "a/../x"
                // gives "x", but "../../x" keeps both.
                if (!parts.empty() && parts.back() != "..") {
                    parts.pop_back();
                    continue;
                }
                if (rooted) {
                    continue;  // ".." above the root stays at the root
                }
            }
            parts.push_back(part);
        }

        // Covers an empty path as well as one that cancels out, such as "a/..".
        if (root.empty() && parts.empty()) {
            return ".";
        }
        std::string result = root;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i != 0) {
                result.push_back('\\');
            }
            result.append(parts[i]);
        }
        if (trailing_separator && !parts.empty()) {
            result.push_back('\\');
        }
        return result;
    }

    std::string source_relative_path(std::string_view a_normalized)
    {
        // After the first folder named "include" or "src". Only the last line is searched, so the cut text holds no
        // line break.
        const auto lastBreak = a_normalized.find_last_of("\r\n");
        const std::size_t from = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
        for (std::size_t start = from; start < a_normalized.size(); ++start) {
            // A match must begin a path component, so "mysrc\x.h" is not cut at "src". The
            // leftmost match wins: "C:\src\b\include\c.h" gives "b\include\c.h".
            if (start != 0 && !is_separator(a_normalized[start - 1])) {
                continue;
            }
            for (const std::string_view folder : std::array<std::string_view, 2>{ "include", "src" }) {
                const auto rest = a_normalized.substr(start);
                // The strict size comparison keeps the index of the following separator in range.
                if (rest.size() > folder.size() && rest.substr(0, folder.size()) == folder &&
                    is_separator(rest[folder.size()])) {
                    return std::string{ rest.substr(folder.size() + 1) };
                }
            }
        }
        return std::string{ a_normalized };
    }

    std::string fatal_body(std::string_view a_file, std::uint_least32_t a_line, std::string_view a_message)
    {
        return fmt::format("{}({}): {}", source_relative_path(normalize_path(a_file)), a_line, a_message);
    }
}
