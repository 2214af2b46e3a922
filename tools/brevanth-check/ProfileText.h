#pragma once
// An INI file read the way the Windows profile functions read it for GetPrivateProfileStringA (as
// Wine implements them, which is what the plugin meets under Proton and in the simulated game),
// so the check answers what the plugin is given for a key:
// - the text is UTF-16 after the mark FF FE (FE FF: big-endian), UTF-8 after EF BB BF, otherwise
//   the ANSI code page (1252, what a default Windows and Wine use for western languages);
// - a line ends at CR or LF;
// - blanks (tab to CR, space, and byte 0x1A) around a line, a name and a value are dropped;
// - a section line is "[" up to its last "]"; names are compared without case (A to Z) and end
//   at their first NUL;
// - a look-up sees only the first section of a name, and the first key of a name in it;
// - the answer ends at the value's first NUL, loses one pair of matching quotes around it (" or ')
//   and is converted to the ANSI code page with its best-fit rules (a full-width "１" and a
//   subscript "₁" give "1").
// Reading is linear in the text's size; what it keeps is the first value of each key it can see.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace check
{
    // A line that is no section line, as the reader meets it (views valid during the call).
    struct ProfileLine
    {
        std::u16string_view section;  // the section's name as written; empty before the first section
        std::u16string_view name;
        std::optional<std::u16string_view> value;  // none for a line without "="
        std::size_t line;                          // as an editor counts lines (CR LF, LF or CR ends one)
        bool seen;                                 // what a look-up of its section and name finds
    };

    class Profile
    {
    public:
        // a_each, when given, is called for every key line in file order.
        [[nodiscard]] static Profile read(
            std::string_view a_bytes, const std::function<void(const ProfileLine&)>& a_each = {});

        // What GetPrivateProfileStringA answers for a_section and a_key with an empty default and
        // a buffer of 10000 bytes (the plugin's), in the ANSI code page.
        [[nodiscard]] std::string string(std::string_view a_section, std::string_view a_key) const;

        // The value of the key a look-up finds, as the file writes it (blanks around it dropped);
        // none when there is no such key or it has no "=".
        [[nodiscard]] std::optional<std::u16string_view> written(
            std::string_view a_section, std::string_view a_key) const;

        // Whether a look-up of a_section and a_key finds a key line (with or without a value).
        [[nodiscard]] bool has(std::string_view a_section, std::string_view a_key) const;

    private:
        // Folded section name, U+0000, folded key name -> the key's value as written.
        std::unordered_map<std::u16string, std::optional<std::u16string>> _keys;
    };

    // Names as the profile functions compare them: without case, up to a name's first NUL.
    [[nodiscard]] bool same_name(std::u16string_view a_written, std::string_view a_name) noexcept;

    // UTF-16 text as UTF-8, for messages (a lone surrogate becomes U+FFFD).
    [[nodiscard]] std::string utf8_of(std::u16string_view a_text);
}
