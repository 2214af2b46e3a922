/*
 * Converts a four-part version between its numbers, dotted text and a packed 32-bit value, whose
 * fields take 8, 8, 12 and 4 bits from the top down.
 */
#include "GameVersion.h"

#include <fmt/format.h>

#include <charconv>

namespace sim
{
    std::uint32_t GameVersion::Packed() const noexcept
    {
        return (std::uint32_t{ major } & 0xFF) << 24 | (std::uint32_t{ minor } & 0xFF) << 16 |
            (std::uint32_t{ patch } & 0xFFF) << 4 | (std::uint32_t{ build } & 0xF);
    }

    std::string GameVersion::Text(char a_separator) const
    {
        return fmt::format("{1}{0}{2}{0}{3}{0}{4}", a_separator, major, minor, patch, build);
    }

    std::string PackedVersionText(std::uint32_t a_packed)
    {
        return fmt::format(
            "{}.{}.{}.{}", a_packed >> 24, (a_packed >> 16) & 0xFF, (a_packed >> 4) & 0xFFF, a_packed & 0xF);
    }

    std::optional<GameVersion> ParseVersion(const std::string& a_text)
    {
        std::uint16_t parts[4]{};
        const char* at = a_text.data();
        const char* const end = at + a_text.size();
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                if (at == end || *at != '.') {
                    return std::nullopt;
                }
                ++at;
            }
            // from_chars accepts no leading space or sign, and a part above 65535 is an error.
            const auto [next, error] = std::from_chars(at, end, parts[i]);
            if (error != std::errc{} || next == at) {
                return std::nullopt;
            }
            at = next;
        }
        // Text left after the fourth part, as in "1.2.3.4.5", rejects the whole string.
        if (at != end) {
            return std::nullopt;
        }
        return GameVersion{ parts[0], parts[1], parts[2], parts[3] };
    }
}
