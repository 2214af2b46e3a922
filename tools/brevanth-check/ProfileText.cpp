#include "ProfileText.h"

#include <algorithm>

namespace check
{
    namespace
    {
        bool blank(char a_c) noexcept { return a_c == ' ' || a_c == '\t' || a_c == '\r' || a_c == '\v' || a_c == '\f'; }

        std::string_view trim(std::string_view a_text) noexcept
        {
            while (!a_text.empty() && blank(a_text.front())) {
                a_text.remove_prefix(1);
            }
            while (!a_text.empty() && blank(a_text.back())) {
                a_text.remove_suffix(1);
            }
            return a_text;
        }

        char lower(char a_c) noexcept { return a_c >= 'A' && a_c <= 'Z' ? static_cast<char>(a_c - 'A' + 'a') : a_c; }

        std::string_view unquote(std::string_view a_value) noexcept
        {
            if (a_value.size() > 1 && (a_value.front() == '"' || a_value.front() == '\'') && a_value.back() == a_value.front()) {
                return a_value.substr(1, a_value.size() - 2);
            }
            return a_value;
        }

        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    }

    bool same_name(std::string_view a_left, std::string_view a_right) noexcept
    {
        return a_left.size() == a_right.size() &&
            std::equal(a_left.begin(), a_left.end(), a_right.begin(), [](char a, char b) { return lower(a) == lower(b); });
    }

    std::vector<ProfileKey> read_profile(std::string_view a_text)
    {
        if (a_text.starts_with(kUtf8Mark)) {
            a_text.remove_prefix(kUtf8Mark.size());
        }
        std::vector<ProfileKey> keys;
        std::vector<std::string> sections{ "" };  // in file order; a name repeated later is not looked at
        bool sectionSeen = true;
        std::string section;
        std::size_t number = 0;
        for (std::size_t start = 0; start < a_text.size();) {
            const auto end = std::min(a_text.find('\n', start), a_text.size());
            const auto line = trim(a_text.substr(start, end - start));
            start = end + 1;
            ++number;
            if (line.empty()) {
                continue;
            }
            if (line.front() == '[') {
                if (const auto close = line.rfind(']'); close != std::string_view::npos) {
                    section = std::string(trim(line.substr(1, close - 1)));
                    sectionSeen = std::none_of(sections.begin(), sections.end(), [&](const auto& s) { return same_name(s, section); });
                    sections.push_back(section);
                    continue;
                }
            }
            ProfileKey key{ section, {}, std::nullopt, number, false };
            if (const auto equals = line.find('='); equals != std::string_view::npos) {
                key.name = std::string(trim(line.substr(0, equals)));
                key.value = std::string(unquote(trim(line.substr(equals + 1))));
            } else {
                key.name = std::string(line);
            }
            key.seen = sectionSeen && std::none_of(keys.begin(), keys.end(), [&](const ProfileKey& k) {
                return k.seen && same_name(k.section, key.section) && same_name(k.name, key.name);
            });
            keys.push_back(std::move(key));
        }
        return keys;
    }

    const ProfileKey* profile_find(const std::vector<ProfileKey>& a_keys, std::string_view a_section, std::string_view a_key)
    {
        const auto found = std::find_if(a_keys.begin(), a_keys.end(), [&](const ProfileKey& k) {
            return k.seen && same_name(k.section, a_section) && same_name(k.name, a_key);
        });
        return found == a_keys.end() ? nullptr : &*found;
    }

    std::string profile_string(const std::vector<ProfileKey>& a_keys, std::string_view a_section, std::string_view a_key)
    {
        const auto* key = profile_find(a_keys, a_section, a_key);
        return key ? key->value.value_or(std::string{}) : std::string{};
    }
}
