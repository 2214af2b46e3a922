#pragma once
// Whether a resolved offset lies where its kind of address belongs. A damaged library decodes into offsets that point
// anywhere; this catches them before the first call jumps there.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace REL
{
    // IMAGE_SCN_MEM_EXECUTE: the section holds code that may run.
    inline constexpr std::uint32_t kSectionExecute = 0x20000000;

    // Virtual addresses are from the image base; raw ones from the start of the file.
    struct ImageSection
    {
        std::array<char, 8> name{};
        std::uint32_t virtualAddress{ 0 };
        std::uint32_t virtualSize{ 0 };
        std::uint32_t characteristics{ 0 };
        std::uint32_t rawOffset{ 0 };
        std::uint32_t rawSize{ 0 };
    };

    // SizeOfImage and the whole section table, in header order.
    struct ImageLayout
    {
        std::uint64_t size{ 0 };
        std::vector<ImageSection> sections;
    };

    enum class AddressKind : std::uint8_t
    {
        function,  // game code the plugin calls or hooks
        data       // a game variable, singleton cell or type record
    };

    [[nodiscard]] bool inside_executable_section(
        std::span<const ImageSection> a_sections, std::uint64_t a_offset) noexcept;

    // An offset into the headers is inside the image but holds no game variable.
    [[nodiscard]] bool inside_section(const ImageLayout& a_layout, std::uint64_t a_offset) noexcept;

    [[nodiscard]] bool address_fits(const ImageLayout& a_layout, AddressKind a_kind, std::uint64_t a_offset) noexcept;
}
