#pragma once
// An INI file read as Wine's GetPrivateProfileStringA reads it (what the plugin meets under Proton
// and in the simulated game), so the check answers what the plugin is given for a key.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace check
{
    // A line that is no section line (views valid during the call).
    struct ProfileLine
    {
        std::u16string_view section;  // the section's name as written; empty before the first section
        std::u16string_view name;
        std::optional<std::u16string_view> value;  // none for a line without "="
        std::size_t line;                          // as an editor counts (CR LF, LF or CR ends one)
        bool seen;                                 // a look-up of its section and name finds it
    };

    // The profile functions' rules:
    // - UTF-16 after FF FE (FE FF: big-endian), UTF-8 after EF BB BF, else code page 1252;
    // - a line ends at CR or LF; blanks (tab to CR, space, 0x1A) around a line, name and value go;
    // - a section line is "[" up to its last "]"; names compare without case (A to Z), up to a NUL;
    // - a look-up sees only the first section of a name, and the first key of a name in it;
    // - the answer ends at its first NUL, loses one pair of matching quotes (" or '), and takes
    //   1252's best-fit rules (a full-width "１" and a subscript "₁" give "1").
    // Reading is linear in the text's size.
    class Profile
    {
    public:
        // a_each, when given, is called for every key line in file order.
        [[nodiscard]] static Profile read(
            std::string_view a_bytes, const std::function<void(const ProfileLine&)>& a_each = {});

        // As GetPrivateProfileStringA answers with an empty default and the plugin's 10000-byte buffer.
        [[nodiscard]] std::string string(std::string_view a_section, std::string_view a_key) const;

        // As the file writes it (blanks around it dropped); none without such a key or its "=".
        [[nodiscard]] std::optional<std::u16string_view> written(
            std::string_view a_section, std::string_view a_key) const;

        // A key line, with or without a value.
        [[nodiscard]] bool has(std::string_view a_section, std::string_view a_key) const;

    private:
        // Folded section name, U+0000, folded key name -> the key's value as written.
        std::unordered_map<std::u16string, std::optional<std::u16string>> _keys;
    };

    // Without case, up to a name's first NUL.
    [[nodiscard]] bool same_name(std::u16string_view a_written, std::string_view a_name) noexcept;

    // For messages: a lone surrogate becomes U+FFFD.
    [[nodiscard]] std::string utf8_of(std::u16string_view a_text);
}
