/*
 * Cuts a byte stream into log lines and splits a single line into its fields. Bytes gather in
 * _pending across reads: the first two settle whether the text is UTF-16, the first line end found
 * settles _end, and complete lines then go to the callback. bound() keeps an unended line from
 * growing the buffer, and finish() must follow the last read to hand on what is left. The views
 * passed along own nothing: a callback that keeps a line or its parsed fields must copy them.
 */
#include "LogLines.h"

#include <algorithm>
#include <utility>

namespace check
{
    namespace
    {
        // Moves a_rest past the "]" only on success: "[info] x" gives "info" and leaves " x";
        // otherwise a_rest stays as it was.
        std::optional<std::string_view> bracketed(std::string_view& a_rest)
        {
            if (!a_rest.starts_with('[')) {
                return std::nullopt;
            }
            const auto end = a_rest.find(']');
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            const auto field = a_rest.substr(1, end - 1);
            a_rest.remove_prefix(end + 1);
            return field;
        }

        bool word(std::string_view a_text)
        {
            // all_of is true for an empty range, hence the separate test for empty.
            return !a_text.empty() && std::all_of(a_text.begin(), a_text.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            });
        }

        bool digits(std::string_view a_text)
        {
            return !a_text.empty() &&
                std::all_of(a_text.begin(), a_text.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
    }

    std::optional<LogLine> parse_log_line(std::string_view a_raw)
    {
        LogLine line;
        std::string_view rest = a_raw;
        std::optional<std::string_view> fields[4];
        for (auto& field : fields) {
            field = bracketed(rest);
            // The space is required after the fourth field too, so a line with an empty message
            // still needs it.
            if (!field || !rest.starts_with(' ')) {
                return std::nullopt;
            }
            rest.remove_prefix(1);
        }
        const auto source = *fields[3];
        // The last colon counts, since a path may hold one itself: "C:\a.cpp:42" gives "42".
        const auto colon = source.rfind(':');
        if (*fields[1] != "SFSE" || colon == std::string_view::npos || !digits(source.substr(colon + 1))) {
            return std::nullopt;
        }
        line.time = *fields[0];
        line.level = *fields[2];
        line.text = rest;
        // Works on a copy, so a bracket that is no function name stays in the text: "[Show] ready"
        // gives function "Show" and text "ready", but "[two words] ready" stays whole.
        if (std::string_view inner = rest; const auto function = bracketed(inner)) {
            if (word(*function) && inner.starts_with(' ')) {
                line.function = *function;
                line.text = inner.substr(1);
            }
        }
        return line;
    }

    void LineSplitter::read(std::string_view a_bytes)
    {
        if (_utf16) {
            return;
        }
        _pending.append(a_bytes);
        if (!_begun) {
            if (_pending.size() < 2) {
                return;
            }
            const auto head = std::string_view(_pending).substr(0, 2);
            // The explicit length 2 keeps the zero byte, which would otherwise end the literal.
            if (head == "\xFF\xFE" || head == "\xFE\xFF" || head == std::string_view("[\0", 2) ||
                head == std::string_view("\0[", 2)) {
                _utf16 = true;
                _pending.clear();
                return;
            }
            if (_pending.starts_with("\xEF\xBB\xBF")) {  // a UTF-8 byte-order mark an editor wrote
                _pending.erase(0, 3);
            }
            _begun = true;
        }
        if (_end.empty()) {
            const auto at = _pending.find_first_of("\r\n", _scanned);
            if (at == std::string::npos) {
                _scanned = _pending.size();
                bound();
                return;
            }
            if (_pending[at] == '\n') {
                _end = "\n";
            } else if (at + 1 == _pending.size()) {
                // With "ab\r" and then "\ncd", the next read resumes at index 2, sees both bytes
                // and settles on "\r\n".
                _scanned = at;  // whether "\n" follows is not known yet
                bound();
                return;
            } else {
                _end = _pending[at + 1] == '\n' ? "\r\n" : "\r";
            }
            _scanned = at;
        }
        std::size_t from = 0;
        for (;;) {
            // Starting at _scanned spares a long unended line from being searched anew on every
            // read.
            const auto at = _pending.find(_end, std::max(from, _scanned));
            if (at == std::string::npos) {
                break;
            }
            // The exchange comes first so that the flag is cleared and marks one line only; a line
            // already shortened no longer shows it by its length.
            const bool overlong = std::exchange(_overlong, false) || at - from > kLongestLine;
            _each(std::string_view(_pending).substr(from, at - from), overlong);
            ++_lines;
            from = at + _end.size();
        }
        // Erased once after the loop, not per line, which would move the remaining bytes each
        // time.
        _pending.erase(0, from);
        // A "\r" at the end may be the start of the next "\r\n".
        _scanned = _pending.empty() ? 0 : _pending.size() - 1;
        bound();
    }

    void LineSplitter::bound()
    {
        if (_pending.size() > kLongestLine + 1) {
            // The line's beginning is kept, and its last byte: a "\r" may begin the line's end.
            _pending.erase(kLongestLine, _pending.size() - kLongestLine - 1);
            _overlong = true;
            // _scanned may point into the part just removed; the last byte is still searched
            // again.
            _scanned = std::min(_scanned, _pending.size() - 1);
        }
    }

    bool LineSplitter::finish()
    {
        if (_utf16 || _pending.empty()) {
            return false;
        }
        if (_end.empty() && _pending.back() == '\r') {
            _pending.pop_back();  // a file of one line ended by "\r" alone
            _each(_pending, _overlong || _pending.size() > kLongestLine);
            ++_lines;
            _pending.clear();
            return false;
        }
        // No line end came after this text, so it counts as cut short.
        _each(_pending, _overlong || _pending.size() > kLongestLine);
        ++_lines;
        _pending.clear();
        return true;
    }
}
