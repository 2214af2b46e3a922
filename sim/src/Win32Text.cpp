/*
 * Converts text between UTF-16 and UTF-8 through Win32 calls made twice, first to learn the size
 * and then to fill a string of that size, with ANSI text passing through UTF-16 on its way to
 * UTF-8.
 */
#include "Win32Text.h"

#include <windows.h>

namespace sim
{
    namespace
    {
        std::wstring WidenFrom(UINT a_codePage, std::string_view a_text)
        {
            // The Win32 call treats a length of 0 as an error, so empty text returns first.
            if (a_text.empty()) {
                return {};
            }
            const int size =
                ::MultiByteToWideChar(a_codePage, 0, a_text.data(), static_cast<int>(a_text.size()), nullptr, 0);
            std::wstring out(static_cast<std::size_t>(size), L'\0');
            ::MultiByteToWideChar(a_codePage, 0, a_text.data(), static_cast<int>(a_text.size()), out.data(), size);
            return out;
        }
    }

    std::string Narrow(std::wstring_view a_text)
    {
        if (a_text.empty()) {
            return {};
        }
        // With an explicit length, no terminator is counted.
        const int size = ::WideCharToMultiByte(
            CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(
            CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), out.data(), size, nullptr, nullptr);
        return out;
    }

    std::wstring Widen(std::string_view a_text) { return WidenFrom(CP_UTF8, a_text); }

    std::string FromAnsi(std::string_view a_text) { return Narrow(WidenFrom(CP_ACP, a_text)); }
}
