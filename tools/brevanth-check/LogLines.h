#pragma once
// The plugin's log cut into lines as it is read, and each line taken apart.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace check
{
    // "[time] [logger] [level] [file:line] message".
    struct LogLine
    {
        std::string_view time;
        std::string_view level;
        std::string_view function;  // of a plugin line "[Function] text"; empty for the machinery's
        std::string_view text;
    };

    // None when a_raw is no line of the plugin's log (another logger's, edited, damaged).
    [[nodiscard]] std::optional<LogLine> parse_log_line(std::string_view a_raw);

    // Longer is no line the plugin writes: only its beginning is kept.
    inline constexpr std::size_t kLongestLine = 4u << 20;

    class LineSplitter
    {
    public:
        // a_overlong: a_line is only the beginning.
        using Each = std::function<void(std::string_view a_line, bool a_overlong)>;

        explicit LineSplitter(Each a_each) : _each(std::move(a_each)) {}

        void read(std::string_view a_bytes);
        // Hands on a line cut short; true when there was one.
        bool finish();

        [[nodiscard]] std::size_t lines() const noexcept { return _lines; }
        // A byte-order mark, or a "[" beside a zero byte: nothing is handed on.
        [[nodiscard]] bool utf16() const noexcept { return _utf16; }

    private:
        void bound();

        Each _each;
        std::string _pending;  // the line not yet ended, at most kLongestLine
        std::size_t _scanned{ 0 };
        // The plugin ends lines with "\r\n" ("\n" alone lies inside a box's text); an editor may
        // have made them "\r" or "\n": the first line's end is every line's end.
        std::string _end;
        bool _begun{ false };
        bool _utf16{ false };
        bool _overlong{ false };  // _pending has lost its middle
        std::size_t _lines{ 0 };
    };
}
