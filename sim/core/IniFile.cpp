/*
 * Applies one edit to a file and then reads the result back from disk. The branches of EditIni are
 * tried in order and the first match wins, so an edit with both a true "delete" and a "text" only
 * deletes. Both helpers use binary mode, which keeps line endings and raw bytes unchanged.
 */
#include "IniFile.h"

#include "Text.h"

#include <fstream>
#include <sstream>

namespace sim
{
    namespace
    {
        // A file that cannot be opened gives an empty text, not an exception.
        std::string Read(const std::filesystem::path& a_path)
        {
            std::ifstream in{ a_path, std::ios::binary };
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }

        void Write(const std::filesystem::path& a_path, const std::string& a_text)
        {
            std::filesystem::create_directories(a_path.parent_path());
            std::ofstream{ a_path, std::ios::binary | std::ios::trunc } << a_text;
        }
    }

    json EditIni(const std::filesystem::path& a_path, const json& a_edit)
    {
        if (Get<bool>(a_edit, "delete", false)) {
            std::filesystem::remove(a_path);
        } else if (Get<bool>(a_edit, "directory", false)) {
            // A file of that name would block the new folder, so it goes first; removing a path
            // that does not exist is no error.
            std::filesystem::remove(a_path);
            std::filesystem::create_directories(a_path);
        } else if (a_edit.contains("text")) {
            Write(a_path, a_edit.at("text").get<std::string>());
        } else if (a_edit.contains("hex")) {
            const auto bytes = FromHex(a_edit.at("hex").get<std::string>());
            if (!bytes) {
                throw ScenarioError("an ini event's \"hex\" is not hexadecimal");
            }
            Write(a_path, std::string(bytes->begin(), bytes->end()));
        } else if (a_edit.contains("replace")) {
            const auto pair = a_edit.at("replace").get<std::vector<std::string>>();
            // An empty old text would match at every position and the loop below would never end.
            if (pair.size() != 2 || pair[0].empty()) {
                throw ScenarioError("\"replace\" takes [old text, new text]");
            }
            auto text = Read(a_path);
            // The search resumes behind the inserted text. Replacing "1" by "11" in "x=1" gives
            // "x=11" and goes on at 4, so the new text is not matched again.
            for (auto at = text.find(pair[0]); at != std::string::npos; at = text.find(pair[0], at + pair[1].size())) {
                text.replace(at, pair[0].size(), pair[1]);
            }
            Write(a_path, text);
        } else {
            throw ScenarioError("an ini event needs \"text\", \"hex\", \"delete\", \"directory\" or \"replace\"");
        }
        const bool exists = std::filesystem::exists(a_path);
        return { { "exists", exists }, { "text", exists ? json(Read(a_path)) : json(nullptr) } };
    }
}
