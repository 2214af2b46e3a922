#pragma once
// Brevanth's log told in plain sentences. The player may have cut, edited or mixed up the file:
// any input gets an answer, in linear time and bounded output, and what is quoted is escaped.

#include "LogAge.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace check
{
    struct LogStory
    {
        bool readable{ false };                             // at least one line reads as the plugin's
        std::string started;                                // the time of its first line, escaped
        std::vector<std::pair<std::string, int>> settings;  // the last settings summary, in its order
        std::vector<std::string> story;                     // in log order; "\n" begins a line of the same sentence
    };

    // When reading did not end with the file.
    struct LogEnd
    {
        std::optional<std::size_t> limit;  // the check's own read limit, in bytes
        std::optional<std::string> error;  // why the system could not read on
    };

    class LogTeller
    {
    public:
        LogTeller();
        ~LogTeller();
        LogTeller(const LogTeller&) = delete;
        LogTeller& operator=(const LogTeller&) = delete;

        void read(std::string_view a_bytes);
        [[nodiscard]] LogStory finish(const LogEnd& a_end = {});

    private:
        class Teller;
        std::unique_ptr<Teller> _teller;
    };

    // A whole log read at once.
    [[nodiscard]] LogStory explain_log(std::string_view a_text);
}
