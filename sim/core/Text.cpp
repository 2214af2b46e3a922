/*
 * Compares and decodes short texts by hand, working on bytes and ASCII ranges so that no locale
 * plays a part. The three decoders each build their output in one pass and answer nullopt at the
 * first input they refuse, so a caller never sees a partial result. An empty text is valid for
 * them and gives an empty result. No state is shared, and the functions do not call each other.
 */
#include "Text.h"

namespace sim
{
    bool EqualsIgnoringCase(std::string_view a_left, std::string_view a_right) noexcept
    {
        // Bytes outside A to Z, those of UTF-8 sequences included, are compared as they are.
        const auto lower = [](char a_char) {
            return a_char >= 'A' && a_char <= 'Z' ? static_cast<char>(a_char - 'A' + 'a') : a_char;
        };
        if (a_left.size() != a_right.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a_left.size(); ++i) {
            if (lower(a_left[i]) != lower(a_right[i])) {
                return false;
            }
        }
        return true;
    }

    std::optional<std::u16string> Utf8ToUtf16(std::string_view a_text)
    {
        std::u16string out;
        for (std::size_t i = 0; i < a_text.size();) {
            const auto lead = static_cast<unsigned char>(a_text[i]);
            // The lead byte's top bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A
            // continuation byte such as 0x80 fits no row and gives 0.
            std::size_t length = lead < 0x80 ? 1
                : (lead >> 5) == 0x6         ? 2
                : (lead >> 4) == 0xE         ? 3
                : (lead >> 3) == 0x1E        ? 4
                                             : 0;
            // This bound lets the loop below read a_text[i + k] unchecked.
            if (length == 0 || i + length > a_text.size()) {
                return std::nullopt;
            }
            // The mask drops the length bits: for E2 82 AC, 0x7F >> 3 is 0x0F and leaves 2; the
            // next two bytes make it 0x82 and then 0x20AC.
            char32_t code = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(a_text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    return std::nullopt;
                }
                code = (code << 6) | (next & 0x3F);
            }
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return std::nullopt;
            }
            if (code >= 0x10000) {
                // Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes 0xF600, which splits
                // into 0xD83D and 0xDE00.
                code -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(code));
            }
            i += length;
        }
        return out;
    }

    std::optional<std::vector<std::uint8_t>> FromHex(std::string_view a_text)
    {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        std::vector<std::uint8_t> out;
        // The first digit of a pair waits here; -1 means that none does. A blank is refused while
        // one waits, so "0a 1B" passes and "0 a" does not.
        int high = -1;
        for (const char c : a_text) {
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (high >= 0) {
                    return std::nullopt;
                }
                continue;
            }
            const int value = digit(c);
            if (value < 0) {
                return std::nullopt;
            }
            if (high < 0) {
                high = value;
            } else {
                out.push_back(static_cast<std::uint8_t>(high << 4 | value));
                high = -1;
            }
        }
        if (high >= 0) {
            return std::nullopt;
        }
        return out;
    }

    std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view a_text)
    {
        const auto value = [](char c) -> int {
            if (c >= 'A' && c <= 'Z')
                return c - 'A';
            if (c >= 'a' && c <= 'z')
                return c - 'a' + 26;
            if (c >= '0' && c <= '9')
                return c - '0' + 52;
            if (c == '+')
                return 62;
            if (c == '/')
                return 63;
            return -1;
        };
        std::vector<std::uint8_t> out;
        std::uint32_t bits = 0;
        int count = 0;
        bool padding = false;
        for (const char c : a_text) {
            // A tab is not skipped here, unlike in FromHex; it is refused as an unknown character.
            if (c == '\n' || c == '\r' || c == ' ') {
                continue;
            }
            if (c == '=') {
                padding = true;
                continue;
            }
            const int v = value(c);
            if (v < 0 || padding) {
                return std::nullopt;
            }
            // Only the low count bits are still to be written; older ones shift out or are cut by
            // the cast. "TWE=" gives 77 after W and 97 after E, and the two bits left over are
            // dropped.
            bits = bits << 6 | static_cast<std::uint32_t>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out.push_back(static_cast<std::uint8_t>(bits >> count));
            }
        }
        // One character of a group of four leaves six bits: no byte, a cut-off text.
        if (count >= 6) {
            return std::nullopt;
        }
        return out;
    }
}
