#include "SFSE/FatalText.h"

#include <algorithm>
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
            trailing_separator = part.empty() && !parts.empty();
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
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
        // The path below the first folder named include or src, at the start or after a separator.
        for (std::size_t start = 0; start < a_normalized.size();) {
            const auto rest = a_normalized.substr(start);
            for (const std::string_view folder : { std::string_view("include"), std::string_view("src") }) {
                if (rest.size() > folder.size() && rest.starts_with(folder) && is_separator(rest[folder.size()])) {
                    return std::string(rest.substr(folder.size() + 1));
                }
            }
            const auto separator = std::find_if(rest.begin(), rest.end(), is_separator);
            start += static_cast<std::size_t>(separator - rest.begin()) + 1;
        }
        return std::string(a_normalized);
    }

    std::string fatal_body(std::string_view a_file, std::uint_least32_t a_line, std::string_view a_message)
    {
        return fmt::format("{}({}): {}", source_relative_path(normalize_path(a_file)), a_line, a_message);
    }
}
