#pragma once
// Reading the game executable's image: its layout, the module descriptor's section slots, and its product version text.

#include "REL/AddressCheck.h"
#include "REL/Segment.h"
#include "REL/Version.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace REL::detail
{
    using Segments = std::array<Segment, Segment::total>;

    // The size and every section header of an image whose leading bytes are a_image. The table
    // ends at the first header that lies outside a_image; a size the optional header is too short
    // to hold reads as 0.
    [[nodiscard]] ImageLayout read_layout(std::span<const std::byte> a_image);

    // Only the first eight section headers are examined; a slot no section matched stays zero.
    [[nodiscard]] Segments read_segments(const ImageLayout& a_layout, std::uintptr_t a_base) noexcept;

    // Where the a_length bytes at image offset a_rva lie in the file: inside one section, in both
    // its loaded size and its bytes in the file. None when they lie elsewhere (the headers, a gap,
    // a section's zero-filled tail).
    [[nodiscard]] std::optional<std::uint64_t> file_offset(
        const ImageLayout& a_layout, std::uint64_t a_rva, std::uint64_t a_length) noexcept;

    struct ParsedVersion
    {
        Version version;
        std::string error;  // empty when the text was read; otherwise why it was refused
    };

    // "1.8.86.0" -> 1.8.86.0. Up to four "."-separated pieces, each read like a decimal int
    // (leading blanks, sign, digits up to the first other character) and cut to its low 16 bits.
    // Missing pieces stay 0; a piece with no number or outside the 32-bit signed range is an error.
    [[nodiscard]] ParsedVersion parse_product_version(std::wstring_view a_text);

    // The fatal texts of a game whose product version cannot be read: the file (as UTF-8) has no
    // version resource, or its text was refused (a_why: ParsedVersion::error).
    [[nodiscard]] std::string no_version_resource_text(std::string_view a_path);
    [[nodiscard]] std::string bad_product_version_text(std::string_view a_why);

    // ASCII characters as they are, every other character as "?": for messages about wide text.
    [[nodiscard]] std::string ascii_text(std::wstring_view a_text);
}
