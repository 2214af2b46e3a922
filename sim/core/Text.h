#pragma once
// Small text conversions of the host, portable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{
    // Equal when ASCII letters are compared without their case (the extender's sender names).
    [[nodiscard]] bool EqualsIgnoringCase(std::string_view a_left, std::string_view a_right) noexcept;

    // UTF-8 to UTF-16; ill-formed input yields nothing.
    [[nodiscard]] std::optional<std::u16string> Utf8ToUtf16(std::string_view a_text);

    // "0a1B..." (blanks allowed between byte pairs) and standard base64 (padding optional).
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> FromHex(std::string_view a_text);
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> FromBase64(std::string_view a_text);
}
