#pragma once
// Brevanth's log told in plain sentences: the settings in effect, each container menu's set-up
// (who was shown, or why each actor was passed over), the boxes and errors, and the stop. The
// log is a text the player may have cut, edited or mixed up with another file: every input gets
// an answer, none a crash. Portable.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace check
{
    struct LogStory
    {
        bool readable{ false };                             // at least one line reads as a line of the plugin's log
        std::string started;                                // the time of its first line, as the log writes it
        std::vector<std::pair<std::string, int>> settings;  // the last settings summary, in its order
        std::vector<std::string> story;                     // the sentences, in the order of the log
    };

    [[nodiscard]] LogStory explain_log(std::string_view a_text);

    // Whether a log found on disk was written in the last start of the game. The plugin empties
    // its log when the script extender loads it; a start in which the extender refuses Brevanth
    // (or Brevanth is not installed) leaves the log of an earlier start.
    enum class LogAge
    {
        fresh,
        stale,
        unknown
    };

    struct LogTimes
    {
        std::filesystem::file_time_type log;                         // the log's last write
        std::optional<std::filesystem::file_time_type> extenderLog;  // sfse.txt's last write, beside it
        std::optional<std::filesystem::file_time_type> plugin;       // Brevanth.dll's last write
        bool loads{ true };                                          // the check's verdict: the extender loads Brevanth
    };

    struct LogAgeFinding
    {
        LogAge age;
        std::string why;
    };

    [[nodiscard]] LogAgeFinding judge_log_age(const LogTimes& a_times);

    inline constexpr std::string_view kExtenderLogFile = "sfse.txt";
}
