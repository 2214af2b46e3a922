/*
 * Holds one named shared memory block as a mapping handle and the view mapped from it. open()
 * accepts only a mapping that already exists, while create() makes one when none can be opened.
 * Both release what the object held before, so it never holds two blocks at once.
 */
#include "REL/SharedMapping.h"

#include <windows.h>

#include <cstdint>

namespace REL
{
    bool SharedMapping::open(const std::wstring& a_name, std::size_t a_size)
    {
        release();
        _mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, a_name.c_str());
        if (!_mapping) {
            return false;
        }
        _view = ::MapViewOfFile(_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, a_size);
        if (!_view) {
            ::CloseHandle(_mapping);
            // A handle without a view is of no use, so a failed open() leaves both members null.
            _mapping = nullptr;
            return false;
        }
        return true;
    }

    bool SharedMapping::create(const std::wstring& a_name, std::size_t a_size)
    {
        release();
        _mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, a_name.c_str());
        if (!_mapping) {
            // CreateFileMappingW takes the size as two 32-bit halves: 0x100000010 bytes go in as
            // high 1 and low 0x10.
            const auto size = static_cast<std::uint64_t>(a_size);
            _mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), a_name.c_str());
        }
        if (_mapping) {
            _view = ::MapViewOfFile(_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, a_size);
        }
        return _mapping != nullptr && _view != nullptr;
    }

    void SharedMapping::release() noexcept
    {
        if (_view) {
            ::UnmapViewOfFile(_view);
            _view = nullptr;
        }
        if (_mapping) {
            ::CloseHandle(_mapping);
            _mapping = nullptr;
        }
    }
}
