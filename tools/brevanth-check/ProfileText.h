#pragma once
// An INI file read the way the Windows profile API reads it, so the check can answer what
// GetPrivateProfileStringA will give the plugin: names compared without case, blanks around
// names and values dropped, one pair of matching quotes around a value removed, and only the
// first section of a name and the first key of a name in it seen.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    struct ProfileKey
    {
        std::string section;  // empty for keys before the first section
        std::string name;
        std::optional<std::string> value;  // none for a line without "="
        std::size_t line;
        bool seen;  // what a look-up of its section and name finds
    };

    // Every key of the text, in file order. Blank lines and section lines are no keys; a comment
    // line (";" first) is a key without value that no look-up of a real name reaches.
    [[nodiscard]] std::vector<ProfileKey> read_profile(std::string_view a_text);

    // The key a look-up of a_section and a_key finds, or null.
    [[nodiscard]] const ProfileKey* profile_find(const std::vector<ProfileKey>& a_keys, std::string_view a_section, std::string_view a_key);

    // The value GetPrivateProfileStringA answers for a_section and a_key with an empty default.
    [[nodiscard]] std::string profile_string(const std::vector<ProfileKey>& a_keys, std::string_view a_section, std::string_view a_key);

    [[nodiscard]] bool same_name(std::string_view a_left, std::string_view a_right) noexcept;
}
