/*
 * Reads the plugin's log from disk, has it told as a story, judges whether it belongs to the last
 * start, and renders the result as text or JSON. read_last_start first asks why the file cannot be
 * read, then streams it in pieces to a LogTeller, and judges the age only when a game folder is
 * given. Failures come back as words in whyNot. The two renderers work from the finished LastStart
 * alone and touch no file.
 */
#include "LastStart.h"

#include "GameFolder.h"
#include "PathText.h"

#include "REL/LibraryFile.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;

        // Larger is no log of one start: its beginning is told, and the cut said.
        constexpr std::size_t kMostRead = 64u << 20;
        // A small log costs a small buffer.
        constexpr std::size_t kPiece = 64u << 10;

        // The error_code overload does not throw, so a missing file simply has no time.
        std::optional<fs::file_time_type> last_write(const fs::path& a_path)
        {
            std::error_code error;
            const auto time = fs::last_write_time(a_path, error);
            return error ? std::nullopt : std::optional(time);
        }

        // The later of its write and its last change here.
        std::optional<fs::file_time_type> placed(const fs::path& a_path, const LogQueries& a_queries)
        {
            // The difference only ever moves the time later: a write at 10:00 changed 2 hours
            // after it counts as 12:00, while zero, a negative difference or no answer leaves
            // 10:00.
            auto time = last_write(a_path);
            if (time && a_queries.changedAfterWrite) {
                if (const auto later = a_queries.changedAfterWrite(a_path); later && later->count() > 0) {
                    *time += std::chrono::duration_cast<fs::file_time_type::duration>(*later);
                }
            }
            return time;
        }

        bool read_only(const fs::path& a_path)
        {
            std::error_code error;
            // A single write bit for owner, group or others is enough to count as writable. If the
            // status cannot be had, the answer is false, so a failed query never makes a log look
            // read-only.
            const auto perms = fs::status(a_path, error).permissions();
            constexpr auto writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
            return !error && (perms & writes) == fs::perms::none;
        }

        // Made as read: /proc/kmsg waits for the kernel and takes its message from the system's log;
        // /proc/self/mem fails. Neither is read.
        bool made_as_read([[maybe_unused]] const fs::path& a_path)
        {
#if defined(__linux__)
            constexpr long kProc = 0x9FA0;
            constexpr long kSys = 0x62656572;
            struct statfs system
            {};
            // The file system the path lies on decides, not the spelling of the path, so a link
            // into /proc is found too. A failed call counts as an ordinary file.
            return ::statfs(a_path.c_str(), &system) == 0 && (system.f_type == kProc || system.f_type == kSys);
#else
            return false;
#endif
        }

        // An empty result means the file may be opened. The checks go from the general to the
        // special: made_as_read is asked only about something that exists and is a regular file.
        std::string why_unreachable(const fs::path& a_file)
        {
            if (const auto why = REL::database::unreachable_reason(a_file); !why.empty()) {
                return fmt::format("cannot be reached: {}", why);
            }
            std::error_code error;
            const auto status = fs::status(a_file, error);
            // The type decides, not the error code: a status that fails for another reason has
            // type none and ends as "is not a file".
            if (status.type() == fs::file_type::not_found) {
                return "does not exist";
            }
            if (!fs::is_regular_file(status)) {
                return "is not a file";
            }
            if (made_as_read(a_file)) {
                return "is a file the system makes as it is read (in /proc or /sys), not a log: it is not read";
            }
            return {};
        }

        std::optional<LogStory> tell_file(const fs::path& a_file, std::string& a_whyNot)
        {
            std::ifstream in(a_file, std::ios::binary);
            if (!in) {
                a_whyNot = fmt::format("cannot be opened: {}", std::generic_category().message(errno));
                return std::nullopt;
            }
            // Only badbit throws. A short read at the file's end sets eofbit and failbit, which is
            // normal here and ends the loop through the test of the stream below.
            in.exceptions(std::ios::badbit);
            LogTeller teller;
            LogEnd end;
            std::vector<char> piece(kPiece);
            std::size_t total = 0;
            try {
                while (total < kMostRead) {
                    // Taking the smaller of the two keeps the total from passing kMostRead: 64 MiB
                    // in pieces of 64 KiB is 1024 full reads.
                    in.read(piece.data(), static_cast<std::streamsize>(std::min(kPiece, kMostRead - total)));
                    const auto got = static_cast<std::size_t>(in.gcount());
                    teller.read(std::string_view(piece.data(), got));
                    total += got;
                    if (!in) {
                        break;
                    }
                }
                // A file of exactly 64 MiB also leaves the loop with the stream still good.
                // Looking one byte ahead tells it from a longer one, so it is not reported as cut.
                if (total == kMostRead && in && in.peek() != std::ifstream::traits_type::eof()) {
                    end.limit = kMostRead;
                }
            } catch (const std::ios_base::failure& e) {
                // An error in the iostream category carries no system error, only a general text.
                // The pieces read before the failure are already with the teller and are still
                // told.
                end.error = e.code().category() == std::iostream_category() ? std::string("the system gave no reason")
                                                                            : e.code().message();
            }
            return teller.finish(end);
        }

        std::string_view age_word(LogAge a_age)
        {
            // Without a default label a compiler can warn when an enumerator is added. Unknown
            // leaves the switch and shares the final return.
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

    LastStartRead read_last_start(
        const fs::path& a_file, const fs::path* a_game, bool a_loads, const LogQueries& a_queries)
    {
        LastStartRead read;
        read.whyNot = why_unreachable(a_file);
        if (!read.whyNot.empty()) {
            return read;
        }
        // On failure tell_file has put its reason into read.whyNot, so start stays empty and
        // whyNot filled; on success it is the other way round.
        auto story = tell_file(a_file, read.whyNot);
        if (!story) {
            return read;
        }
        LastStart start{ utf8(a_file), std::nullopt, std::move(*story) };
        if (a_game) {
            // Without the log's own write time there is nothing to compare, and age stays empty as
            // if no game folder had been given.
            if (const auto written = last_write(a_file)) {
                // Only the plugin's time goes through placed: it is a file that gets unzipped, and
                // its archived time could lie before the log's. The log and the extender's log
                // count by their last write.
                LogTimes times{ *written, last_write(find_path(a_file.parent_path(), kExtenderLogFile)),
                    placed(find_path(*a_game, kPluginFolder / kPluginFile), a_queries), a_loads };
                times.readOnly = read_only(a_file);
                if (a_queries.logsFolder) {
                    times.folder = a_queries.logsFolder(a_file.parent_path());
                }
                start.age = judge_log_age(times);
            }
        }
        read.start = std::move(start);
        return read;
    }

    std::string last_start_text(const LastStart& a_start)
    {
        std::string out = fmt::format("What the log {} tells of the last start:\n", a_start.file);
        if (a_start.age) {
            // Indexed by the value of LogAge, so the order must stay fresh, stale, unknown; a new
            // enumerator needs its entry here.
            constexpr std::string_view lead[] = { "It is the last start's log: ", "It is NOT the last start's log: ",
                "It may not be the last start's log: " };
            out += fmt::format("  {}{}.\n", lead[static_cast<int>(a_start.age->age)], a_start.age->why);
        }
        // A sentence's later lines (a box's text, what to do) are indented.
        for (const auto& sentence : a_start.story.story) {
            out += "  ";
            // "A\nB" comes out as "  A", then "    B" on the next line. The view of c lasts only
            // for this round, and is appended at once.
            for (const char c : sentence) {
                out += c == '\n' ? std::string_view("\n    ") : std::string_view(&c, 1);
            }
            out += "\n";
        }
        return out;
    }

    nlohmann::ordered_json last_start_json(const LastStart& a_start)
    {
        // Made an object from the start, so a log without settings gives {} and not null.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& [key, value] : a_start.story.settings) {
            settings[key] = value;
        }
        // nlohmann reads a braced list of pairs that each begin with a string as an object. Both
        // arms of each choice below are wrapped as JSON so that they have one type, with null for
        // what is not known.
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
