// The settings file through the Windows profile API.

#include "IniAccess.h"

#include <windows.h>

#include <sys/stat.h>

#include <array>
#include <cwchar>
#include <optional>

namespace
{
    // Through the C library's multibyte conversion ("C" locale), as std::filesystem::path takes a narrow path under
    // Windows; nothing when a byte does not convert.
    std::optional<std::wstring> WidePath(std::string_view a_path)
    {
        std::wstring wide;
        std::mbstate_t state{};
        for (std::size_t at = 0; at < a_path.size();) {
            wchar_t unit = 0;
            const std::size_t used = std::mbrtowc(&unit, a_path.data() + at, a_path.size() - at, &state);
            if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
                return std::nullopt;
            }
            wide.push_back(used == 0 ? L'\0' : unit);
            at += used == 0 ? 1 : used;
        }
        return wide;
    }
}

bool IniFileExists(std::string_view a_baseName, std::string_view a_folder)
{
    if (a_baseName.empty()) {
        return false;
    }
    // Whatever stat cannot examine (access denied, say) counts as missing.
    const auto path = WidePath(IniFilePath(a_baseName, a_folder));
    struct _stat64 info
    {};
    return path && ::_wstat64(path->c_str(), &info) == 0;
}

std::string ReadIniString(
    std::string_view a_baseName, std::string_view a_section, std::string_view a_key, std::string_view a_folder)
{
    if (a_baseName.empty() || a_section.empty() || a_key.empty() || !IniFileExists(a_baseName, a_folder)) {
        return {};
    }
    std::array<char, 10000> buffer{};
    const std::string section{ a_section };
    const std::string key{ a_key };
    const std::string path = IniFilePath(a_baseName, a_folder);
    const DWORD length = ::GetPrivateProfileStringA(
        section.c_str(), key.c_str(), "", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    if (length == 0) {
        return {};
    }
    return std::string{ buffer.data() };
}

namespace
{
    // Brevanth.ini in the default folder as the profile API answers for it.
    struct ProfileApi
    {
        [[nodiscard]] bool Exists() const { return IniFileExists(kIniBaseName, {}); }
        [[nodiscard]] std::string String(std::string_view a_section, std::string_view a_key) const
        {
            return ReadIniString(kIniBaseName, a_section, a_key, {});
        }
    };
}

void ReloadSettings() { ReloadSettingsFrom(ProfileApi{}); }
