/*
 * Builds the text of a fatal error as "file(line): message" with a shortened source path. The path
 * takes two steps in a fixed order: normalize_path resolves it as text alone, without asking the
 * file system, then source_relative_path drops everything up to and including an include or src
 * directory.
 */
#include "SFSE/FatalText.h"

#include <regex>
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

        // These are views into a_path, so dropping a component copies nothing: "a/./b//../c"
        // leaves a and c, giving "a\c".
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
            // A part is empty only when separators end the path, so "a/b/" keeps one trailing
            // separator and "a//b" gains none.
            trailing_separator = part.empty() && !parts.empty();
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                // Leading ".." components of a relative path have nothing to cancel and are kept,
                // as in "../../x".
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
        if (result.empty()) {
            result = ".";
        }
        return result;
    }

    std::string source_relative_path(std::string_view a_normalized)
    {
        // The search takes the leftmost match, so "C:\src\p\src\a.cpp" becomes "p\src\a.cpp", not
        // "a.cpp".
        static const std::regex pattern{ R"((?:^|[\\\/])(?:include|src)[\\\/](.*)$)", std::regex::ECMAScript };
        const std::string text{ a_normalized };
        std::smatch match;
        if (std::regex_search(text, match, pattern)) {
            return match[1].str();
        }
        return text;
    }

    std::string fatal_body(std::string_view a_file, std::uint_least32_t a_line, std::string_view a_message)
    {
        // Normalizing must come first: "src/../lib/a.cpp" becomes "lib\a.cpp", whereas matching
        // the raw text would yield "../lib/a.cpp".
        return fmt::format("{}({}): {}", source_relative_path(normalize_path(a_file)), a_line, a_message);
    }
}
