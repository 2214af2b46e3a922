/*
 * Turns the raw bytes of an INI file into a table of folded section and key names, and answers
 * look-ups from it. Profile::read draws UTF-16 lines from Lines, which picks the encoding by the
 * byte order mark; it trims them, follows the current section and stores the first value met for a
 * name. Look-ups fold their narrow arguments into the same key form, so both sides must keep using
 * the same folding functions. Values stay as written until string() strips quotes, cuts to the
 * buffer and converts to code page 1252.
 */
#include "ProfileText.h"

#include "CodePage.h"

#include "REL/ShownText.h"

#include <array>
#include <cstdint>

namespace check
{
    namespace
    {
        // Outside 0x80 to 0x9F a 1252 byte equals its code point: 0xE9 stays U+00E9, while 0x93
        // reads table entry 0x13.
        char16_t from_ansi(unsigned char a_byte) noexcept
        {
            return a_byte >= 0x80 && a_byte < 0xA0 ? kWindows1252High[a_byte - 0x80] : a_byte;
        }

        // With the best-fit rules for full-width forms and subscript digits; '?' when 1252 has no byte.
        char to_ansi(char16_t a_c) noexcept
        {
            if (a_c < 0x80 || (a_c >= 0xA0 && a_c <= 0xFF)) {
                return static_cast<char>(a_c);
            }
            // The reverse of from_ansi: entry i of the table belongs to byte 0x80 + i.
            for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
                if (kWindows1252High[i] == a_c) {
                    return static_cast<char>(0x80 + i);
                }
            }
            // Full-width forms run parallel to "!" up to "~": U+FF11 gives 0xFF11 - 0xFF01 + 0x21
            // = 0x31, the digit 1.
            if (a_c >= 0xFF01 && a_c <= 0xFF5E) {
                return static_cast<char>(a_c - 0xFF01 + 0x21);
            }
            if (a_c >= 0x2080 && a_c <= 0x2089) {
                return static_cast<char>(a_c - 0x2080 + '0');
            }
            return '?';
        }

        // 0x1A is an old end-of-file mark. No other Unicode space counts (a no-break space stays).
        bool blank(char16_t a_c) noexcept { return (a_c >= 0x09 && a_c <= 0x0D) || a_c == 0x20 || a_c == 0x1A; }

        // The result is a view into a_text, so it lives no longer than the text behind it. Text of
        // blanks alone is emptied by the first loop.
        std::u16string_view trim(std::u16string_view a_text) noexcept
        {
            while (!a_text.empty() && blank(a_text.front())) {
                a_text.remove_prefix(1);
            }
            while (!a_text.empty() && blank(a_text.back())) {
                a_text.remove_suffix(1);
            }
            return a_text;
        }

        // A to Z only: the Kelvin sign is no k, a full-width letter no letter of the name.
        char16_t fold(char16_t a_c) noexcept
        {
            return a_c >= u'A' && a_c <= u'Z' ? static_cast<char16_t>(a_c + 0x20) : a_c;
        }

        std::u16string folded(std::u16string_view a_name)
        {
            // The cut keeps U+0000 out of folded names, which key_of needs for its separator.
            // Without a NUL, find gives npos and the whole name stays.
            a_name = a_name.substr(0, a_name.find(u'\0'));
            std::u16string out;
            out.reserve(a_name.size());
            for (const auto c : a_name) {
                out.push_back(fold(c));
            }
            return out;
        }

        // Names asked for by code arrive as 1252 bytes; widened here, they meet the file's UTF-16
        // names in the same form.
        std::u16string folded(std::string_view a_ansi)
        {
            std::u16string out;
            for (const auto c : a_ansi) {
                out.push_back(from_ansi(static_cast<unsigned char>(c)));
            }
            return folded(std::u16string_view(out));
        }

        // Both parts must come from folded(): as neither holds a NUL, section "a" with key "bc"
        // and section "ab" with key "c" give different keys.
        std::u16string key_of(const std::u16string& a_section, const std::u16string& a_name)
        {
            return a_section + u'\0' + a_name;
        }

        enum class Encoding
        {
            ansi,
            utf8,
            utf16le,
            utf16be
        };

        // Each ill-formed sequence becomes one U+FFFD.
        void decode_utf8(std::string_view a_text, std::u16string& a_out)
        {
            // Plain char may be signed; without the cast bytes from 0x80 up would compare as
            // negative numbers.
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(a_text[i]); };
            for (std::size_t at = 0; at < a_text.size();) {
                const unsigned lead = byte(at);
                // low and high bound the second byte alone, later ones may be 0x80 to 0xBF. A
                // length of 0 marks a byte that starts no sequence.
                const auto [length, low, high] = REL::utf8_lead(lead);
                if (length == 1) {
                    a_out.push_back(static_cast<char16_t>(lead));
                    ++at;
                    continue;
                }
                // The longest well-formed start of a sequence is consumed as one replacement.
                std::size_t taken = 1;
                // Keeps the lead's payload bits, to which each further byte adds six. E2 82 AC:
                // 0x2, then 0x82, then 0x20AC.
                std::uint32_t code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
                // A byte that does not fit is left for the next round as a lead of its own: E2 82
                // 41 gives U+FFFD and then "A".
                for (; length != 0 && taken < length && at + taken < a_text.size(); ++taken) {
                    const unsigned next = byte(at + taken);
                    if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) {
                        break;
                    }
                    code = (code << 6) | (next & 0x3F);
                }
                if (length == 0 || taken < length) {
                    a_out.push_back(0xFFFD);
                } else if (code >= 0x10000) {
                    // Beyond 16 bits the code is split into a surrogate pair: U+1F600 leaves
                    // 0xF600, whose upper bits give D83D and lower ten DE00.
                    a_out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                    a_out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
                } else {
                    a_out.push_back(static_cast<char16_t>(code));
                }
                at += taken;
            }
        }

        // As UTF-16, each with its editor line number.
        class Lines
        {
        public:
            // Keeps a view of a_bytes, not a copy, so the bytes must outlive the object. Without a
            // mark the encoding stays ansi and reading starts at 0.
            explicit Lines(std::string_view a_bytes) : _bytes(a_bytes)
            {
                const auto starts = [&](std::string_view a_mark) { return _bytes.starts_with(a_mark); };
                if (starts("\xEF\xBB\xBF")) {
                    _encoding = Encoding::utf8;
                    _at = 3;
                } else if (starts("\xFF\xFE")) {
                    _encoding = Encoding::utf16le;
                    _at = 2;
                } else if (starts("\xFE\xFF")) {
                    _encoding = Encoding::utf16be;
                    _at = 2;
                }
                // Line ends are sought in whole units, so the byte 0x0A inside a UTF-16 character
                // such as U+010A ends no line.
                _unit = _encoding == Encoding::utf16le || _encoding == Encoding::utf16be ? 2 : 1;
                _end = _bytes.size() - (_bytes.size() - _at) % _unit;  // a last odd byte of UTF-16 is no character
            }

            // False at the end; a_line excludes its line end.
            bool next(std::u16string& a_line, std::size_t& a_number)
            {
                // Text after the last line end still counts as a line, but a file that ends in a
                // line end gives no extra empty one.
                if (_at >= _end) {
                    return false;
                }
                const auto start = _at;
                // The search runs before decoding. That works for UTF-8 too, as its multi-byte
                // sequences never contain the bytes of CR or LF.
                while (_at < _end && !line_end(unit(_at))) {
                    _at += _unit;
                }
                const auto stop = _at;
                if (_at < _end) {
                    // CR LF is taken as one end, so the number goes up once; LF CR would count as
                    // two.
                    const bool cr = unit(_at) == u'\r';
                    _at += _unit;
                    if (cr && _at < _end && unit(_at) == u'\n') {
                        _at += _unit;
                    }
                }
                a_number = ++_number;
                a_line.clear();
                const auto text = _bytes.substr(start, stop - start);
                switch (_encoding) {
                case Encoding::ansi:
                    for (const auto c : text) {
                        a_line.push_back(from_ansi(static_cast<unsigned char>(c)));
                    }
                    break;
                case Encoding::utf8:
                    decode_utf8(text, a_line);
                    break;
                default:
                    // start and stop move by whole units, so text has an even size and unit()
                    // finds both its bytes.
                    for (std::size_t i = 0; i < text.size(); i += 2) {
                        a_line.push_back(unit(start + i));
                    }
                }
                return true;
            }

        private:
            static bool line_end(char16_t a_c) noexcept { return a_c == u'\r' || a_c == u'\n'; }

            char16_t unit(std::size_t a_at) const noexcept
            {
                const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(_bytes[i]); };
                switch (_encoding) {
                case Encoding::utf16le:
                    return static_cast<char16_t>(byte(a_at) | byte(a_at + 1) << 8);
                case Encoding::utf16be:
                    return static_cast<char16_t>(byte(a_at) << 8 | byte(a_at + 1));
                default:
                    return byte(a_at);
                }
            }

            std::string_view _bytes;
            Encoding _encoding{ Encoding::ansi };
            // The next unread byte, past the mark from the start; it stays a whole number of units
            // away from _end.
            std::size_t _at{ 0 };
            std::size_t _end{ 0 };
            std::size_t _unit{ 1 };
            std::size_t _number{ 0 };
        };

        // The plugin's buffer; one byte is kept for the terminating NUL.
        constexpr std::size_t kBuffer = 10000;
    }

    Profile Profile::read(std::string_view a_bytes, const std::function<void(const ProfileLine&)>& a_each)
    {
        Profile profile;
        std::unordered_map<std::u16string, bool> sections;  // folded names met
        // Owns its text because lines.next overwrites the buffer, while ProfileLine::section still
        // has to view the name on later lines.
        std::u16string sectionName;                         // as written
        std::u16string sectionKey = folded(std::u16string_view{});
        bool sectionSeen = true;
        // The nameless section before the first section line is registered at once, so a later
        // "[]" counts as a repeat and its keys are not stored.
        sections.emplace(sectionKey, true);

        Lines lines(a_bytes);
        std::u16string text;
        std::size_t number = 0;
        while (lines.next(text, number)) {
            const auto line = trim(text);
            if (line.empty()) {
                continue;
            }
            if (line.front() == u'[') {
                // The last "]" closes the name, so "[a]b] x" names "a]b" and the rest is ignored.
                // A "[" line without "]" falls through and is treated as a key line.
                if (const auto close = line.rfind(u']'); close != std::u16string_view::npos && close > 0) {
                    sectionName = trim(line.substr(1, close - 1));
                    sectionKey = folded(std::u16string_view(sectionName));
                    // emplace reports false for a name met before; keys under such a repeat still
                    // reach a_each, but never the table.
                    sectionSeen = sections.emplace(sectionKey, true).second;
                    continue;
                }
            }
            // Starts as a line without "=": the whole line is the name and there is no value.
            ProfileLine key{ sectionName, line, std::nullopt, number, false };
            // The first "=" divides the line, so "a=b=c" has the value "b=c".
            if (const auto equals = line.find(u'='); equals != std::u16string_view::npos) {
                key.name = trim(line.substr(0, equals));
                if (const auto value = trim(line.substr(equals + 1)); !value.empty()) {
                    key.value = value;
                } else {
                    key.value = std::u16string_view{};
                }
            }
            if (sectionSeen) {
                // The first line of a name wins even without "=": a plain "k" is stored with no
                // value and hides a later "k=1".
                const auto [at, added] = profile._keys.try_emplace(key_of(sectionKey, folded(key.name)));
                if (added && key.value) {
                    at->second = std::u16string(*key.value);
                }
                key.seen = added;
            }
            if (a_each) {
                a_each(key);
            }
        }
        return profile;
    }

    // None covers both an absent key and one without "="; has() tells them apart. The view points
    // into the table and ends with the Profile.
    std::optional<std::u16string_view> Profile::written(std::string_view a_section, std::string_view a_key) const
    {
        const auto found = _keys.find(key_of(folded(a_section), folded(a_key)));
        if (found == _keys.end() || !found->second) {
            return std::nullopt;
        }
        return std::u16string_view(*found->second);
    }

    std::string Profile::string(std::string_view a_section, std::string_view a_key) const
    {
        const auto found = written(a_section, a_key);
        if (!found) {
            return {};
        }
        std::u16string_view value = *found;
        // The NUL cut comes before the quote test, so a closing quote behind a NUL does not count.
        value = value.substr(0, value.find(u'\0'));
        // One pair of matching quotes goes, when the whole value fits the buffer.
        bool quoted = false;
        // The size test leaves a lone quote as it is, since it cannot be both ends of a pair.
        if (value.size() > 1 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
            quoted = true;
            value.remove_prefix(1);
        }
        // Measured with the opening quote gone but the closing one still there. 9998 characters
        // inside quotes count 9999 and lose the quote below; with 9999 inside, the cut itself
        // drops it; with more, the cut ends in text and nothing may be stripped.
        const bool whole = value.size() < kBuffer;
        value = value.substr(0, kBuffer - 1);
        if (quoted && whole) {
            value.remove_suffix(1);
        }
        std::string out;
        for (const auto c : value) {
            out.push_back(to_ansi(c));
        }
        return out;
    }

    bool Profile::has(std::string_view a_section, std::string_view a_key) const
    {
        return _keys.contains(key_of(folded(a_section), folded(a_key)));
    }

    // Folds as the look-ups do, so its answer agrees with what they would match.
    bool same_name(std::u16string_view a_written, std::string_view a_name) noexcept
    {
        return folded(a_written) == folded(a_name);
    }

    std::string utf8_of(std::u16string_view a_text)
    {
        std::string out;
        // Six bits go in each byte after the first: U+20AC becomes E2 82 AC.
        const auto put = [&](std::uint32_t a_code) {
            if (a_code < 0x80) {
                out.push_back(static_cast<char>(a_code));
            } else if (a_code < 0x800) {
                out.push_back(static_cast<char>(0xC0 | a_code >> 6));
                out.push_back(static_cast<char>(0x80 | (a_code & 0x3F)));
            } else if (a_code < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | a_code >> 12));
                out.push_back(static_cast<char>(0x80 | (a_code >> 6 & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (a_code & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | a_code >> 18));
                out.push_back(static_cast<char>(0x80 | (a_code >> 12 & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (a_code >> 6 & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (a_code & 0x3F)));
            }
        };
        for (std::size_t i = 0; i < a_text.size(); ++i) {
            const std::uint32_t c = a_text[i];
            // A high surrogate is joined only with a low one right behind it; the ++i below
            // consumes that second unit, so D83D DE00 is written once, as U+1F600.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < a_text.size() && a_text[i + 1] >= 0xDC00 &&
                a_text[i + 1] < 0xE000) {
                put(0x10000 + ((c - 0xD800) << 10) + (a_text[++i] - 0xDC00));
            } else {
                put(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
            }
        }
        return out;
    }
}
