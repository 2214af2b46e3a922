#pragma once
// Brevanth's log told in plain sentences: the settings in effect, each container menu's set-up
// (who was shown, or why each actor was passed over), the boxes with what to do, and the stop.
// The log is a text the player may have cut, edited or mixed up with another file: every input
// gets an answer, none a crash. The story is told as the file is read, in time linear in its
// size, and what it prints is bounded whatever the file holds; every piece of the log it quotes
// has its control characters escaped. Portable.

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
        bool readable{ false };                             // at least one line reads as a line of the plugin's log
        std::string started;                                // the time of its first line, escaped
        std::vector<std::pair<std::string, int>> settings;  // the last settings summary, in its order
        std::vector<std::string> story;  // the sentences, in the order of the log; "\n" begins a line of the same one
    };

    // How the reading of the log ended, when it did not end with the file.
    struct LogEnd
    {
        std::optional<std::size_t> limit;  // the check stopped at its own read limit, of this many bytes
        std::optional<std::string> error;  // the system could not read on: its reason
    };

    class LogTeller
    {
    public:
        LogTeller();
        ~LogTeller();
        LogTeller(const LogTeller&) = delete;
        LogTeller& operator=(const LogTeller&) = delete;

        // The next bytes of the log.
        void read(std::string_view a_bytes);
        [[nodiscard]] LogStory finish(const LogEnd& a_end = {});

    private:
        class Teller;
        std::unique_ptr<Teller> _teller;
    };

    // A whole log read at once.
    [[nodiscard]] LogStory explain_log(std::string_view a_text);
}
