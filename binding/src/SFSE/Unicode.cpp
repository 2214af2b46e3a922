/*
 * Converts between UTF-8 and UTF-16 in two API calls, one to measure and one to fill a string of
 * exactly that length. Both directions return nullopt when a call fails, and shown_path() turns
 * that into a placeholder for messages.
 */
#include "SFSE/Unicode.h"

#include <windows.h>

namespace SFSE::detail
{
    std::optional<std::wstring> utf8_to_utf16(std::string_view a_in)
    {
        // The API treats an input length of 0 as an error, so without this test empty text would
        // come back as nullopt.
        if (a_in.empty()) {
            return std::wstring{};
        }
        // With flags 0, malformed bytes become U+FFFD instead of failing the call. The explicit
        // input length means no terminator is needed or counted: the two bytes C3 A9 measure as 1.
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, a_in.data(), static_cast<int>(a_in.size()), nullptr, 0);
        if (length <= 0) {
            return std::nullopt;
        }
        std::wstring out(static_cast<std::size_t>(length), L'\0');
        if (::MultiByteToWideChar(CP_UTF8, 0, a_in.data(), static_cast<int>(a_in.size()), out.data(), length) !=
            length) {
            return std::nullopt;
        }
        return out;
    }

    std::optional<std::string> utf16_to_utf8(std::wstring_view a_in)
    {
        if (a_in.empty()) {
            return std::string{};
        }
        const int length =
            ::WideCharToMultiByte(CP_UTF8, 0, a_in.data(), static_cast<int>(a_in.size()), nullptr, 0, nullptr, nullptr);
        if (length <= 0) {
            return std::nullopt;
        }
        std::string out(static_cast<std::size_t>(length), '\0');
        if (::WideCharToMultiByte(CP_UTF8, 0, a_in.data(), static_cast<int>(a_in.size()), out.data(), length, nullptr,
                nullptr) != length) {
            return std::nullopt;
        }
        return out;
    }

    std::string shown_path(std::wstring_view a_path) { return utf16_to_utf8(a_path).value_or("<unknown filename>"); }
}
