#pragma once
// REL::Module: the game executable as loaded (base address, sections, path, product version).

#include "REL/AddressCheck.h"
#include "REL/Version.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace REL
{
    class Segment
    {
    public:
        enum Name : std::size_t
        {
            textx,
            idata,
            rdata,
            data,
            pdata,
            tls,
            textw,
            gfids,
            total
        };

        constexpr Segment() noexcept = default;
        constexpr Segment(std::uintptr_t a_proxyBase, std::uintptr_t a_address, std::size_t a_size) noexcept :
            _proxyBase(a_proxyBase), _address(a_address), _size(a_size)
        {}

        [[nodiscard]] constexpr std::uintptr_t address() const noexcept { return _address; }
        [[nodiscard]] constexpr std::size_t offset() const noexcept { return _address - _proxyBase; }
        [[nodiscard]] constexpr std::size_t size() const noexcept { return _size; }

    private:
        std::uintptr_t _proxyBase{ 0 };
        std::uintptr_t _address{ 0 };
        std::size_t _size{ 0 };
    };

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
}
