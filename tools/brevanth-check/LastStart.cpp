/*
 * Reads a plugin log from disk, has explain_log turn it into a story and, when a game folder is
 * given, has judge_log_age decide from file times whether it belongs to the last start. The
 * resulting LastStart is then rendered by last_start_text for people or by last_start_json for
 * programs. Both only read it, so they can be called in either order.
 */
#include "LastStart.h"

#include "GameFolder.h"
#include "PathText.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        // A log larger than this is no log of one start: its beginning is told, and the cut said.
        constexpr std::size_t kMostRead = 64u << 20;

        // A missing or unreachable file becomes an empty value instead of an exception, which
        // judge_log_age takes as "no time to compare".
        std::optional<fs::file_time_type> last_write(const fs::path& a_path)
        {
            std::error_code error;
            const auto time = fs::last_write_time(a_path, error);
            return error ? std::nullopt : std::optional(time);
        }

        std::string_view age_word(LogAge a_age)
        {
            switch (a_age) {
            case LogAge::fresh:
                return "fresh";
            case LogAge::stale:
                return "stale";
            case LogAge::unknown:
                break;
            }
            return "unknown";
        }
    }

    std::optional<LastStart> read_last_start(const fs::path& a_file, const fs::path* a_game, bool a_loads)
    {
        std::error_code error;
        if (!fs::is_regular_file(a_file, error)) {
            return std::nullopt;
        }
        // Binary mode keeps "\r\n" as written; text mode on Windows would turn it into "\n", and
        // explain_log could no longer tell line ends from breaks inside a message.
        std::ifstream in(a_file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        // One byte more than the limit is asked for, so a log of exactly 64 MiB counts as whole
        // and one of 64 MiB and a byte as larger. gcount then trims the buffer to what was really
        // read.
        std::string text(kMostRead + 1, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        const bool larger = text.size() > kMostRead;
        if (larger) {
            text.resize(kMostRead);
        }

        LastStart start{ utf8(a_file), std::nullopt, explain_log(text) };
        if (larger) {
            start.story.story.push_back(
                fmt::format("The log is larger than {} MiB: only its beginning was read.", kMostRead >> 20));
        }
        // Without a game folder, or when the log's own time cannot be read, age stays empty and
        // both renderings treat it as not judged.
        if (a_game) {
            if (const auto written = last_write(a_file)) {
                LogTimes times{ *written, last_write(find_path(a_file.parent_path(), kExtenderLogFile)),
                    last_write(find_path(*a_game, fs::path("Data") / "SFSE" / "Plugins" / "Brevanth.dll")), a_loads };
                start.age = judge_log_age(times);
            }
        }
        return start;
    }

    std::string last_start_text(const LastStart& a_start)
    {
        std::string out = fmt::format("What the log {} tells of the last start:\n", a_start.file);
        if (a_start.age) {
            // Indexed by the value of LogAge, so these entries must stay in the order in which the
            // enum declares fresh, stale and unknown.
            constexpr std::string_view lead[] = { "It is the last start's log: ", "It is NOT the last start's log: ",
                "It may not be the last start's log: " };
            out += fmt::format("  {}{}.\n", lead[static_cast<int>(a_start.age->age)], a_start.age->why);
        }
        for (const auto& sentence : a_start.story.story) {
            out += fmt::format("  {}\n", sentence);
        }
        return out;
    }

    nlohmann::ordered_json last_start_json(const LastStart& a_start)
    {
        // Made an object at once, so a log without settings gives {} and not null; ordered_json
        // keeps the keys in the order the log gave them.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& [key, value] : a_start.story.settings) {
            settings[key] = value;
        }
        return {
            { "file", a_start.file },
            { "age",
                a_start.age ? nlohmann::ordered_json(age_word(a_start.age->age)) : nlohmann::ordered_json(nullptr) },
            { "ageWhy", a_start.age ? nlohmann::ordered_json(a_start.age->why) : nlohmann::ordered_json(nullptr) },
            { "readable", a_start.story.readable },
            { "started",
                a_start.story.started.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(a_start.story.started) },
            { "settings", settings },
            { "story", a_start.story.story },
        };
    }
}
