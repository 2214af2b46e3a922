#include "GameFolder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        bool present(const fs::path& a_path)
        {
            std::error_code error;
            return fs::exists(fs::symlink_status(a_path, error));
        }

        bool is_file(const fs::path& a_path)
        {
            std::error_code error;
            return fs::is_regular_file(a_path, error);
        }

        // The entry of a_folder named a_part without regard to case, if any.
        std::optional<fs::path> find_entry(const fs::path& a_folder, const fs::path& a_part)
        {
            std::error_code error;
            fs::directory_iterator it(a_folder, error);
            for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
                if (same_name(it->path().filename(), a_part)) {
                    return it->path();
                }
            }
            return std::nullopt;
        }
    }

    bool same_name(const fs::path& a_left, const fs::path& a_right)
    {
        const auto left = a_left.u8string();
        const auto right = a_right.u8string();
        const auto fold = [](char8_t c) {
            return c >= u8'A' && c <= u8'Z' ? static_cast<char8_t>(c - u8'A' + u8'a') : c;
        };
        return std::equal(left.begin(), left.end(), right.begin(), right.end(),
            [&](char8_t a, char8_t b) { return fold(a) == fold(b); });
    }

    fs::path find_path(const fs::path& a_base, const fs::path& a_relative)
    {
        fs::path path = a_base;
        bool found = true;
        for (const auto& part : a_relative) {
            if (part.empty() || part == ".") {
                continue;
            }
            auto next = path / part;
            if (found && !present(next) && part != "..") {
                if (auto entry = find_entry(path, part)) {
                    next = *entry;
                } else {
                    found = false;  // the rest cannot exist: keep it as asked
                }
            }
            path = std::move(next);
        }
        return path;
    }

    std::optional<fs::path> game_folder_of(const fs::path& a_start)
    {
        std::error_code error;
        auto folder = fs::absolute(a_start, error).lexically_normal();
        if (error) {
            return std::nullopt;
        }
        if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
            folder = folder.parent_path();  // a trailing separator
        }
        if (!fs::is_directory(folder, error)) {
            folder = folder.parent_path();
        }
        for (;;) {
            if (is_file(find_path(folder, kGameExe))) {
                return folder;
            }
            if (!folder.has_relative_path()) {
                return std::nullopt;
            }
            folder = folder.parent_path();
        }
    }

    std::optional<fs::path> proton_documents(const fs::path& a_game)
    {
        const auto game = a_game.lexically_normal();
        const auto common = game.has_filename() ? game.parent_path() : game.parent_path().parent_path();
        const auto steamapps = common.parent_path();
        if (!same_name(common.filename(), "common") || !same_name(steamapps.filename(), "steamapps")) {
            return std::nullopt;
        }
        return find_path(
            steamapps, fs::path("compatdata") / kSteamAppId / "pfx" / "drive_c" / "users" / "steamuser" / "Documents");
    }

    std::vector<fs::path> vdf_library_paths(std::string_view a_text)
    {
        // The text is quoted strings (backslash escapes) and braces; a "path" key's value at any depth.
        std::vector<std::string> tokens;
        for (std::size_t i = 0; i < a_text.size(); ++i) {
            if (a_text[i] != '"') {
                if (a_text[i] == '{' || a_text[i] == '}') {
                    tokens.emplace_back(1, a_text[i]);
                }
                continue;
            }
            std::string token;
            for (++i; i < a_text.size() && a_text[i] != '"'; ++i) {
                if (a_text[i] == '\\' && i + 1 < a_text.size()) {
                    ++i;
                }
                token += a_text[i];
            }
            tokens.push_back("\"" + token);
        }
        std::vector<fs::path> paths;
        for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (same_name(tokens[i], "\"path") && tokens[i + 1].starts_with('"')) {
                const auto value = tokens[i + 1].substr(1);
                paths.emplace_back(std::u8string(value.begin(), value.end()));
                ++i;
            }
        }
        return paths;
    }

    std::vector<fs::path> steam_game_folders(const fs::path& a_steam)
    {
        std::vector<fs::path> libraries{ a_steam };
        const auto vdf = find_path(a_steam, fs::path("steamapps") / "libraryfolders.vdf");
        if (std::error_code error; fs::is_regular_file(vdf, error)) {
            std::ifstream file(vdf, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const auto listed = vdf_library_paths(text);
            libraries.insert(libraries.end(), listed.begin(), listed.end());
        }
        std::vector<fs::path> games;
        for (const auto& library : libraries) {
            const auto game = find_path(library, fs::path("steamapps") / "common" / "Starfield");
            std::error_code error;
            const bool known = std::any_of(
                games.begin(), games.end(), [&](const fs::path& g) { return fs::equivalent(g, game, error); });
            if (!known && is_file(find_path(game, kGameExe))) {
                games.push_back(game);
            }
        }
        return games;
    }
}
