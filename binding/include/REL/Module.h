#pragma once
// REL::Module: the game executable as loaded (base address, sections, path, product version).

#include "REL/AddressCheck.h"
#include "REL/Segment.h"
#include "REL/Version.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace REL
{
    class Module
    {
    public:
        // The descriptor of the game executable, built on first request.
        [[nodiscard]] static Module& get();

        explicit Module(std::uintptr_t a_base);

        [[nodiscard]] std::uintptr_t base() const noexcept { return _base; }
        [[nodiscard]] Version version() const noexcept { return _version; }
        [[nodiscard]] Segment segment(Segment::Name a_segment) const noexcept { return _segments[a_segment]; }
        [[nodiscard]] const std::wstring& filename() const noexcept { return _filename; }
        // The image's size and whole section table, against which resolved addresses are checked.
        [[nodiscard]] const ImageLayout& layout() const noexcept { return _layout; }

    private:
        std::uintptr_t _base{ 0 };
        std::array<Segment, Segment::total> _segments{};
        Version _version{};
        std::wstring _filename;
        ImageLayout _layout;
    };

    namespace detail
    {
        // The "\StringFileInfo\040904B0\ProductVersion" text of a file as the version API answers
        // it, cut at its value length; nothing when it has none.
        [[nodiscard]] std::optional<std::wstring> product_version_text(const std::wstring& a_file);
    }
}
