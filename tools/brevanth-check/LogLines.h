#pragma once
// The plugin's log cut into lines as it is read, a piece at a time, and each line taken apart.
// The plugin ends its lines with "\r\n"; a "\n" alone lies inside a message (a box's text). An
// editor may have converted the ends to "\r" or "\n" alone: the end the first line has is the end
// of every line. Linear in the bytes read; only the line not yet ended is kept, at most
// kLongestLine of it. Portable.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace check
{
    // One line as the plugin's pattern writes it: "[time] [logger] [level] [file:line] message".
    struct LogLine
    {
        std::string_view time;
        std::string_view level;
        std::string_view function;  // of a plugin line "[Function] text"; empty for the machinery's
        std::string_view text;
    };

    // None when a_raw is no line of the plugin's log (another logger's, edited, damaged).
    [[nodiscard]] std::optional<LogLine> parse_log_line(std::string_view a_raw);

    // A line longer than this is no line the plugin writes: only its beginning is kept.
    inline constexpr std::size_t kLongestLine = 4u << 20;

    class LineSplitter
    {
    public:
        // Each line, and whether it was longer than kLongestLine (a_line is then its beginning).
        using Each = std::function<void(std::string_view a_line, bool a_overlong)>;

        explicit LineSplitter(Each a_each) : _each(std::move(a_each)) {}

        // The next bytes of the file: each line they end is handed on.
        void read(std::string_view a_bytes);
        // The bytes after the last line end (a line cut short), handed on as a line of its own
        // when there are any; true when there were.
        bool finish();

        [[nodiscard]] std::size_t lines() const noexcept { return _lines; }
        // The file begins as UTF-16 text does (a byte-order mark, or the "[" of a line beside a
        // zero byte): nothing of it is handed on.
        [[nodiscard]] bool utf16() const noexcept { return _utf16; }

    private:
        void bound();

        Each _each;
        std::string _pending;  // the line not yet ended
        std::size_t _scanned{ 0 };
        std::string _end;  // the line end, once the first line has ended
        bool _begun{ false };
        bool _utf16{ false };
        bool _overlong{ false };  // the line not yet ended has lost its middle
        std::size_t _lines{ 0 };
    };
}
