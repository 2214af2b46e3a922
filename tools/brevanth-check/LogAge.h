#pragma once
// Whether a log found on disk was written in the last start of the game. The plugin empties its
// log when the script extender loads it; a start in which the extender refuses Brevanth (or
// Brevanth is not installed, or cannot write there) leaves the log of an earlier start. Portable.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace check
{
    enum class LogAge
    {
        fresh,
        stale,
        unknown
    };

    // Whether a start can write its log in the log folder, as the system tells it without
    // anything being written.
    enum class LogsFolder
    {
        writable,
        read_only,            // the folder's permissions or read-only attribute, or a read-only disk
        documents_protected,  // Windows' protection of Documents is on, which keeps unknown programs out
    };

    struct LogTimes
    {
        std::filesystem::file_time_type log;                         // the log's last write
        std::optional<std::filesystem::file_time_type> extenderLog;  // sfse.txt's last write, beside it
        // When Brevanth.dll came to be where it is: its last write, or its last change on this disk
        // when that is later (unzipping gives a file the write time it had in the archive).
        std::optional<std::filesystem::file_time_type> plugin;
        bool loads{ true };      // the check's verdict: the extender loads Brevanth
        bool readOnly{ false };  // the log file is read-only: no start can empty it
        LogsFolder folder{ LogsFolder::writable };
    };

    struct LogAgeFinding
    {
        LogAge age;
        std::string why;
    };

    [[nodiscard]] LogAgeFinding judge_log_age(const LogTimes& a_times);

    inline constexpr std::string_view kExtenderLogFile = "sfse.txt";
}
