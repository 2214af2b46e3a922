#pragma once
// Whether a resolved offset lies where its kind of address belongs in the game image: a function
// inside an executable section, a data cell inside a section (not in the headers or a gap). A damaged
// address library decodes without complaint into offsets that point anywhere; this is where that is caught, before the
// first call jumps there. Plain functions over the image's section table, free of Win32.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace REL
{
    // IMAGE_SCN_MEM_EXECUTE: the section holds code that may run.
    inline constexpr std::uint32_t kSectionExecute = 0x20000000;

    // One section header of an image: its 8-byte name field, where it lies from the image base
    // once loaded, its size there, its characteristic bits, and where its bytes lie in the file.
    struct ImageSection
    {
        std::array<char, 8> name{};
        std::uint32_t virtualAddress{ 0 };
        std::uint32_t virtualSize{ 0 };
        std::uint32_t characteristics{ 0 };
        std::uint32_t rawOffset{ 0 };
        std::uint32_t rawSize{ 0 };
    };

    // The image as addresses are judged against it: the bytes it occupies once loaded (the
    // optional header's SizeOfImage) and its whole section table, in header order.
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

    // a_offset lies in [virtual address, virtual address + virtual size) of a section with the
    // execute bit.
    [[nodiscard]] bool inside_executable_section(
        std::span<const ImageSection> a_sections, std::uint64_t a_offset) noexcept;

    // a_offset lies below the image's size and in [virtual address, virtual address + virtual size)
    // of a section: an offset into the headers is inside the image but holds no game variable.
    [[nodiscard]] bool inside_section(const ImageLayout& a_layout, std::uint64_t a_offset) noexcept;

    // The test for a_kind: inside_executable_section for a function, inside_section for data.
    [[nodiscard]] bool address_fits(const ImageLayout& a_layout, AddressKind a_kind, std::uint64_t a_offset) noexcept;
}
