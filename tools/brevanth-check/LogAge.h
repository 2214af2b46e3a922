#pragma once
// Whether a log on disk is from the last start. The plugin empties it when loaded; a start that
// does not load Brevanth, or where it cannot write, leaves an earlier start's log.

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

    // As the system tells it, without writing anything.
    enum class LogsFolder
    {
        writable,
        read_only,            // the folder's permissions or read-only attribute, or a read-only disk
        documents_protected,  // Windows' protection of Documents keeps unknown programs out
    };

    struct LogTimes
    {
        std::filesystem::file_time_type log;                         // the log's last write
        std::optional<std::filesystem::file_time_type> extenderLog;  // sfse.txt's, beside it
        // Brevanth.dll's last write, or its last change on this disk when later: unzipping gives
        // the write time it had in the archive.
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
