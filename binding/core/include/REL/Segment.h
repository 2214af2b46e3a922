#pragma once
// REL::Segment: one section of the game image (its address, offset from the image base, size), as
// the module descriptor keeps it and the portable PE reader finds it.

#include <cstddef>
#include <cstdint>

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
}
