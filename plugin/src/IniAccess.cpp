// The settings file through the Windows profile API.

#include "IniAccess.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <system_error>

bool IniFileExists(std::string_view a_baseName, std::string_view a_folder)
{
    if (a_baseName.empty()) {
        return false;
    }
    std::error_code error;  // a path that cannot be examined (access denied, say) counts as missing
    return std::filesystem::exists(IniFilePath(a_baseName, a_folder), error);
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
