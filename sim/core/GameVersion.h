#pragma once
// A game version as the host writes and reads it. The host's own, so a fault in the plugin's version type cannot cancel
// out.

#include <cstdint>
#include <optional>
#include <string>

namespace sim
{
    struct GameVersion
    {
        std::uint16_t major{ 0 };
        std::uint16_t minor{ 0 };
        std::uint16_t patch{ 0 };
        std::uint16_t build{ 0 };

        // major << 24 | minor << 16 | patch << 4 | build (8, 8, 12 and 4 bits; higher bits are cut).
        [[nodiscard]] std::uint32_t Packed() const noexcept;
        // "1.14.70.0", or "1-14-70-0" with a_separator '-'.
        [[nodiscard]] std::string Text(char a_separator = '.') const;

        friend bool operator==(const GameVersion&, const GameVersion&) = default;
    };

    // The first of the two versions the plugin is built for: every scenario's default.
    inline constexpr GameVersion kDefaultGameVersion{ 1, 14, 70, 0 };

    [[nodiscard]] std::string PackedVersionText(std::uint32_t a_packed);

    // "1.14.70.0": exactly four decimal numbers below 65536, or nothing.
    [[nodiscard]] std::optional<GameVersion> ParseVersion(const std::string& a_text);
}
