#include "REL/AddressCheck.h"

#include <algorithm>

namespace REL
{
    bool inside_executable_section(std::span<const ImageSection> a_sections, std::uint64_t a_offset) noexcept
    {
        return std::any_of(a_sections.begin(), a_sections.end(), [&](const ImageSection& a_section) {
            return (a_section.characteristics & kSectionExecute) != 0 && a_offset >= a_section.virtualAddress &&
                a_offset - a_section.virtualAddress < a_section.virtualSize;
        });
    }

    bool inside_image(std::uint64_t a_imageSize, std::uint64_t a_offset) noexcept { return a_offset < a_imageSize; }

    bool address_fits(const ImageLayout& a_layout, AddressKind a_kind, std::uint64_t a_offset) noexcept
    {
        return a_kind == AddressKind::function ? inside_executable_section(a_layout.sections, a_offset)
                                               : inside_image(a_layout.size, a_offset);
    }
}
