/*
 * Decides whether an image offset is plausible for the kind of address it should be: a function
 * must lie in an executable section, anything else in some section and below the image size. An
 * empty section list refuses every offset.
 */
#include "REL/AddressCheck.h"

#include <algorithm>

namespace REL
{
    namespace
    {
        bool inside(const ImageSection& a_section, std::uint64_t a_offset) noexcept
        {
            // The first test keeps the subtraction from wrapping. The end is exclusive: a section
            // at 0x1000 of size 0x200 takes 0x11FF and refuses 0x1200.
            return a_offset >= a_section.virtualAddress && a_offset - a_section.virtualAddress < a_section.virtualSize;
        }
    }

    bool inside_executable_section(std::span<const ImageSection> a_sections, std::uint64_t a_offset) noexcept
    {
        return std::any_of(a_sections.begin(), a_sections.end(), [&](const ImageSection& a_section) {
            return (a_section.characteristics & kSectionExecute) != 0 && inside(a_section, a_offset);
        });
    }

    bool inside_section(const ImageLayout& a_layout, std::uint64_t a_offset) noexcept
    {
        return a_offset < a_layout.size &&
            std::any_of(a_layout.sections.begin(), a_layout.sections.end(),
                [&](const ImageSection& a_section) { return inside(a_section, a_offset); });
    }

    bool address_fits(const ImageLayout& a_layout, AddressKind a_kind, std::uint64_t a_offset) noexcept
    {
        return a_kind == AddressKind::function ? inside_executable_section(a_layout.sections, a_offset)
                                               : inside_section(a_layout, a_offset);
    }
}
