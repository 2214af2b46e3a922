/*
 * Reads a file's bytes through a Win32 handle that the constructor opens and close() gives up. The
 * handle is the only state, with INVALID_HANDLE_VALUE standing for not open. The constructor does
 * not report a failed open, so is_open() has to be asked before read().
 */
#include "REL/LibraryReader.h"

#include "REL/BoundedRead.h"

#include <windows.h>

#include <algorithm>
#include <span>
#include <string>

namespace REL
{
    LibraryReader::LibraryReader(std::wstring_view a_path) :
        _handle(::CreateFileW(std::wstring(a_path).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
            nullptr))
    {}

    bool LibraryReader::is_open() const noexcept { return _handle != INVALID_HANDLE_VALUE; }

    std::optional<std::vector<std::uint8_t>> LibraryReader::read() const
    {
        return database::read_bounded([this](std::span<std::uint8_t> a_into) -> std::optional<std::size_t> {
            // ReadFile counts in a 32-bit DWORD, so one call asks for at most 1 GiB (1u << 30): a
            // 3 GiB span gets no more than its first third here.
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(a_into.size(), 1u << 30));
            DWORD got = 0;
            if (!::ReadFile(_handle, a_into.data(), chunk, &got, nullptr)) {
                return std::nullopt;
            }
            return got;  // 0: shorter than its header said, which the decoder finds short
        });
    }

    void LibraryReader::close() noexcept
    {
        if (is_open()) {
            ::CloseHandle(_handle);
            // Resetting the handle makes a second close() do nothing.
            _handle = INVALID_HANDLE_VALUE;
        }
    }
}
