/*
 * Keeps a version in one array, filled by a constructor or by unpack, from which the text, the
 * packed 32-bit form and equality are derived. Packing narrows the numbers, so a version comes
 * back equal from unpack only if each number fits its field.
 */
#pragma once
// REL::Version: four 16-bit numbers (major, minor, patch, build).

#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace REL
{
    class Version
    {
    public:
        using value_type = std::uint16_t;

        constexpr Version() noexcept = default;
        constexpr Version(value_type a_major, value_type a_minor, value_type a_patch, value_type a_build) noexcept :
            _impl{ a_major, a_minor, a_patch, a_build }
        {}

        [[nodiscard]] constexpr value_type major() const noexcept { return _impl[0]; }
        [[nodiscard]] constexpr value_type minor() const noexcept { return _impl[1]; }
        [[nodiscard]] constexpr value_type patch() const noexcept { return _impl[2]; }
        [[nodiscard]] constexpr value_type build() const noexcept { return _impl[3]; }
        // Unchecked: a_idx must be 0 to 3.
        [[nodiscard]] constexpr value_type operator[](std::size_t a_idx) const noexcept { return _impl[a_idx]; }

        // "1.2.3.4" for messages; "1-2-3-4" for file and mapping names.
        [[nodiscard]] std::string string(char a_separator = '.') const
        {
            return fmt::format(
                "{}{}{}{}{}{}{}", _impl[0], a_separator, _impl[1], a_separator, _impl[2], a_separator, _impl[3]);
        }

        // The packed form of the plugin's version record: 8, 8, 12 and 4 bits.
        [[nodiscard]] constexpr std::uint32_t pack() const noexcept
        {
            return (static_cast<std::uint32_t>(_impl[0] & 0xFF) << 24) |
                (static_cast<std::uint32_t>(_impl[1] & 0xFF) << 16) |
                (static_cast<std::uint32_t>(_impl[2] & 0xFFF) << 4) | static_cast<std::uint32_t>(_impl[3] & 0xF);
        }

        [[nodiscard]] static constexpr Version unpack(std::uint32_t a_packed) noexcept
        {
            // The top field needs no mask, as the shift leaves just 8 bits: 0x01080560 gives 1, 8,
            // 0x056 = 86 and 0.
            return { static_cast<value_type>(a_packed >> 24), static_cast<value_type>((a_packed >> 16) & 0xFF),
                static_cast<value_type>((a_packed >> 4) & 0xFFF), static_cast<value_type>(a_packed & 0xF) };
        }

        friend constexpr bool operator==(const Version&, const Version&) noexcept = default;

    private:
        // Major first; the braces make a default Version 0.0.0.0.
        std::array<value_type, 4> _impl{};
    };
}
