/*
 * Finds files and folders whose names may differ in ASCII letter case, and builds the search for
 * the game on that. find_path resolves a relative path part by part; the climb to the game folder,
 * the Proton Documents path and the Steam library scan all go through it. The scan takes its
 * folders from vdf_library_paths and keeps those in which the game's program is found. File system
 * errors mostly read as "not there", so callers get an empty result or the path as asked.
 */
#include "GameFolder.h"

#include "PathText.h"

#include "REL/LibraryFile.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        // Looks at the entry itself, so a link whose target is gone still counts as present;
        // is_file follows links and would say no.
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
        // Compared as UTF-8 bytes, where folding touches A to Z alone: "DATA" equals "data", but
        // "É" and "é" differ. Equal length turns the prefix test into equality.
        const auto left = a_left.u8string();
        const auto right = a_right.u8string();
        return left.size() == right.size() &&
            starts_with_name(std::string_view(reinterpret_cast<const char*>(left.data()), left.size()),
                std::string_view(reinterpret_cast<const char*>(right.data()), right.size()));
    }

    bool starts_with_name(std::string_view a_text, std::string_view a_prefix) noexcept
    {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        // The length test must come first: std::equal reads as many characters of a_text as the
        // prefix has.
        return a_text.size() >= a_prefix.size() &&
            std::equal(
                a_prefix.begin(), a_prefix.end(), a_text.begin(), [&](char a, char b) { return fold(a) == fold(b); });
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
            // The folder is listed only when the exact name is absent, so an exact match wins over
            // one in another case. ".." is no listed entry and is appended as it stands.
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

    fs::path normal_path(const fs::path& a_path)
    {
        std::error_code error;
        auto path = fs::absolute(a_path, error).lexically_normal();
        if (error) {
            return a_path;
        }
        // lexically_normal turns GAME/Data/.. into GAME/ with an empty file name; parent_path
        // drops the separator. A root keeps its own.
        if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
            path = path.parent_path();  // a trailing separator
        }
        return path;
    }

    std::optional<fs::path> game_folder_of(const fs::path& a_start)
    {
        std::error_code error;
        auto folder = normal_path(a_start);
        if (!folder.is_absolute()) {
            return std::nullopt;
        }
        // A file, or a path that does not exist, starts the climb at its parent.
        if (!fs::is_directory(folder, error)) {
            folder = folder.parent_path();
        }
        for (;;) {
            if (is_file(find_path(folder, kGameExe))) {
                return folder;
            }
            // Tested after the game's program, so the root is searched too. parent_path of a root
            // is the root again, and without this stop the loop would not end.
            if (!folder.has_relative_path()) {
                return std::nullopt;
            }
            folder = folder.parent_path();
        }
    }

    std::optional<fs::path> proton_documents(const fs::path& a_game)
    {
        const auto game = a_game.lexically_normal();
        // With a trailing separator the first parent_path merely removes it, so a second one is
        // needed to reach common.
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
        // Quoted strings (backslash escapes) and braces; a "path" key's value at any depth counts.
        std::vector<fs::path> paths;
        // Set by a string equal to "path" and used up by the next string. A brace clears it, so a
        // block named "path" is not taken for a value.
        bool afterPathKey = false;
        std::string token;
        for (std::size_t i = 0; i < a_text.size(); ++i) {
            if (a_text[i] != '"') {
                if (a_text[i] == '{' || a_text[i] == '}') {
                    afterPathKey = false;
                }
                continue;
            }
            token.clear();
            for (++i; i < a_text.size() && a_text[i] != '"'; ++i) {
                // Drops the backslash and takes the next character literally: D:\\Games is read as
                // D:\Games, and an escaped quote does not end the string.
                if (a_text[i] == '\\' && i + 1 < a_text.size()) {
                    ++i;
                }
                token += a_text[i];
            }
            if (afterPathKey) {
                // Built from a u8string so that the bytes are read as UTF-8, not in the system's
                // code page.
                paths.emplace_back(std::u8string(token.begin(), token.end()));
                afterPathKey = false;
            } else {
                afterPathKey = same_name(token, "path");
            }
        }
        return paths;
    }

    SteamGames steam_game_folders(const fs::path& a_steam)
    {
        SteamGames out;
        std::vector<fs::path> libraries{ a_steam };
        const auto vdf = find_path(a_steam, fs::path("steamapps") / "libraryfolders.vdf");
        // A file that cannot be read leaves a_steam as the sole library, without a problem text;
        // one above the limit sets the text.
        if (const auto file = REL::database::read_regular_file(vdf, kLargestLibraryList); file && file->whole) {
            const auto listed = vdf_library_paths(
                std::string_view(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()));
            libraries.insert(libraries.end(), listed.begin(), listed.end());
        } else if (file) {
            out.problem =
                REL::database::too_large_text(utf8(vdf), file->size, kLargestLibraryList, "a list of Steam libraries");
        }
        // A library listed twice, or reached through a link, holds one game.
        std::unordered_set<std::string> known;
        for (const auto& library : libraries) {
            auto game = find_path(library, fs::path("steamapps") / "common" / "Starfield");
            std::error_code error;
            if (!is_file(find_path(game, kGameExe))) {
                continue;
            }
            // Resolves links, so two routes to one folder give the same key. If that fails, the
            // path as found serves as the key.
            const auto real = fs::canonical(game, error);
            if (known.insert(utf8(error ? game : real)).second) {
                out.games.push_back(std::move(game));
            }
        }
        return out;
    }
}
