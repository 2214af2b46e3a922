#include "Win32Text.h"

#include <windows.h>

namespace sim
{
    std::string Narrow(std::wstring_view a_text)
    {
        if (a_text.empty()) {
            return {};
        }
        const int size = ::WideCharToMultiByte(
            CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(
            CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), out.data(), size, nullptr, nullptr);
        return out;
    }

    std::wstring Widen(std::string_view a_text)
    {
        if (a_text.empty()) {
            return {};
        }
        const int size = ::MultiByteToWideChar(CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(size), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, a_text.data(), static_cast<int>(a_text.size()), out.data(), size);
        return out;
    }

    std::string FromAnsi(std::string_view a_text)
    {
        if (a_text.empty()) {
            return {};
        }
        const int size = ::MultiByteToWideChar(CP_ACP, 0, a_text.data(), static_cast<int>(a_text.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, a_text.data(), static_cast<int>(a_text.size()), wide.data(), size);
        return Narrow(wide);
    }
}
