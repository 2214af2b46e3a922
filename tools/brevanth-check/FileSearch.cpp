/*
 * Reads directory listings to tell where a misplaced file lies, which spelling of a path a lookup
 * without letter case lands on, and which sibling folders share that name. find_below yields paths
 * relative to the game folder, and move_advice words one sentence from two paths of that form.
 * listed_names and case_twins walk a path part by part through named_alike, whose first element is
 * the name taken as read. A folder that cannot be opened counts as empty, because the listings
 * report failure through an error code.
 */
#include "FileSearch.h"

#include "GameFolder.h"
#include "PathText.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        // An empty part comes from a trailing separator and "." names no folder; without them the
        // folder counts in move_advice can be compared. "Data/./SFSE/" gives Data and SFSE.
        std::vector<fs::path> parts(const fs::path& a_path)
        {
            std::vector<fs::path> out;
            for (const auto& part : a_path) {
                if (!part.empty() && part != ".") {
                    out.push_back(part);
                }
            }
            return out;
        }

        fs::path joined(std::vector<fs::path>::const_iterator a_first, std::vector<fs::path>::const_iterator a_last)
        {
            fs::path out;
            for (; a_first != a_last; ++a_first) {
                out /= *a_first;
            }
            return out;
        }
    }

    std::vector<fs::path> find_below(const fs::path& a_game, const std::vector<std::string>& a_names)
    {
        struct Folder
        {
            fs::path relative;
            std::size_t depth;
        };
        std::vector<fs::path> found;
        // First in, first out: every folder of one depth is listed before the next depth, which
        // puts the nearest finds first.
        std::deque<Folder> folders{ { fs::path(), 0 } };
        // Counts over the whole search, not for each folder. When the limit falls in the middle of
        // a folder, the entries listed so far are still examined before the outer loop ends.
        std::size_t entries = 0;
        while (!folders.empty() && entries < kSearchEntries) {
            const auto folder = std::move(folders.front());
            folders.pop_front();
            std::vector<fs::directory_entry> listed;
            std::error_code error;
            fs::directory_iterator it(a_game / folder.relative, error);
            for (const fs::directory_iterator end; !error && it != end && entries < kSearchEntries;
                 it.increment(error), ++entries) {
                listed.push_back(*it);
            }
            // The file system promises no listing order; sorting makes the order of finds and of
            // queued folders repeatable.
            std::sort(listed.begin(), listed.end(),
                [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
            for (const auto& entry : listed) {
                const auto name = entry.path().filename();
                std::error_code statError;
                // The status of the link itself: a link to a folder is neither a directory nor a
                // regular file here, so it is skipped and cannot lead the search in circles.
                const auto status = entry.symlink_status(statError);
                if (fs::is_directory(status)) {
                    // A folder at depth 5 still queues its subfolders at depth 6; those are
                    // listed, but theirs are not queued.
                    if (folder.depth < kSearchDepth) {
                        folders.push_back({ folder.relative / name, folder.depth + 1 });
                    }
                } else if (fs::is_regular_file(status) &&
                    std::any_of(
                        a_names.begin(), a_names.end(), [&](const std::string& n) { return same_name(name, n); })) {
                    found.push_back(folder.relative / name);
                }
            }
        }
        return found;
    }

    std::string move_advice(const fs::path& a_found, const fs::path& a_wanted)
    {
        const auto found = parts(a_found.parent_path());
        const auto wanted = parts(a_wanted.parent_path());
        const auto name = a_wanted.filename();
        const auto renamed =
            same_name(a_found.filename(), name) ? std::string() : fmt::format(" and rename it to {}", utf8(name));
        // The length test comes first, as it keeps the step back from found.end() inside the
        // vector. Mod/Data/SFSE/Plugins ends as Data/SFSE/Plugins does: 4 parts against 3, the
        // last 3 alike.
        const bool endsAsWanted = found.size() >= wanted.size() &&
            std::equal(wanted.begin(), wanted.end(), found.end() - static_cast<std::ptrdiff_t>(wanted.size()),
                [](const fs::path& a, const fs::path& b) { return same_name(a, b); });
        // Must precede the tests of endsAsWanted, which also holds for one and the same folder;
        // here the name alone is wrong.
        if (a_found.parent_path() == a_wanted.parent_path()) {
            return fmt::format("{} lies in {}: rename it to {}{}", utf8(a_found.filename()),
                shown(a_found.parent_path()), utf8(name),
                a_found.extension() == ".txt" ? " (Windows hides the ending .txt, which Notepad adds)" : "");
        }
        if (endsAsWanted && found.size() == wanted.size()) {
            // A twin differing in letter case: the same folder as far as Windows can tell.
            return fmt::format("{} lies in {}, but the game reads {}: move it into {}{}", utf8(a_found.filename()),
                shown(a_found.parent_path()), shown(a_wanted.parent_path()), shown(a_wanted.parent_path()), renamed);
        }
        // With equal lengths handled above, found is longer. A needed rename rules this advice
        // out, since moving a whole folder leaves the file's name as it is. For
        // Mod/Data/SFSE/Plugins, outer is Mod and top is Mod/Data.
        if (endsAsWanted && !wanted.empty() && renamed.empty()) {
            const auto outer = joined(found.begin(), found.end() - static_cast<std::ptrdiff_t>(wanted.size()));
            const auto top = outer / found[found.size() - wanted.size()];
            return fmt::format("{} lies in {}: the zip was unpacked into {} instead of the game folder: move the "
                               "folder {} into the game folder, so that it merges with the game's own {} folder",
                utf8(a_found.filename()), shown(a_found.parent_path()), shown(outer), shown(top), utf8(wanted.front()));
        }
        if (found.empty()) {
            return fmt::format("{} lies in the game folder itself: move it into {}{}", utf8(a_found.filename()),
                shown(a_wanted.parent_path()), renamed);
        }
        return fmt::format("{} lies in {}: move it into {}{}", utf8(a_found.filename()), shown(a_found.parent_path()),
            shown(a_wanted.parent_path()), renamed);
    }

    bool loaded_by_dll_pattern(std::string_view a_name)
    {
        // Without a dot the name is refused before substr, as npos + 1 wraps to 0 and would test
        // the whole name. "a.dll_old" matches; "a.dll.old" does not, its last extension being
        // "old".
        const auto dot = a_name.rfind('.');
        return dot != std::string_view::npos && starts_with_name(a_name.substr(dot + 1), "dll");
    }

    namespace
    {
        // Without case: the one read first, then in listing order.
        std::vector<fs::path> named_alike(const fs::path& a_folder, const fs::path& a_part)
        {
            std::vector<fs::path> out;
            std::error_code error;
            fs::directory_iterator it(a_folder, error);
            for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
                const auto name = it->path().filename();
                if (same_name(name, a_part)) {
                    // An exact match goes to the front, whenever the listing yields it, so that
                    // front() is the name read.
                    out.insert(name == a_part ? out.begin() : out.end(), name);
                }
            }
            return out;
        }
    }

    fs::path listed_names(const fs::path& a_base, const fs::path& a_relative)
    {
        fs::path read;
        // Once a part is not found this stays false: nothing can exist below it, so the remaining
        // parts are appended as given without reading more folders.
        bool listed = true;
        for (const auto& part : parts(a_relative)) {
            const auto alike = listed ? named_alike(a_base / read, part) : std::vector<fs::path>{};
            listed = !alike.empty();
            read /= listed ? alike.front() : part;
        }
        return read;
    }

    std::vector<CaseTwins> case_twins(const fs::path& a_base, const fs::path& a_relative)
    {
        std::vector<CaseTwins> out;
        fs::path read;
        // The file's own name is left out; twins are looked for among its folders.
        for (const auto& part : parts(a_relative.parent_path())) {
            auto alike = named_alike(a_base / read, part);
            if (alike.empty()) {
                break;
            }
            std::vector<fs::path> others;
            // Starts behind the name that is read. A plain file with a similar name is no twin,
            // hence the directory test.
            for (auto name = alike.begin() + 1; name != alike.end(); ++name) {
                std::error_code error;
                if (fs::is_directory(a_base / read / *name, error)) {
                    others.push_back(read / *name);
                }
            }
            if (!others.empty()) {
                std::sort(others.begin(), others.end());
                out.push_back({ read / alike.front(), std::move(others) });
            }
            // Extended after the twins are stored, so their paths end at this level. The walk goes
            // on below the folder that is read, not below its twins.
            read /= alike.front();
        }
        return out;
    }
}
