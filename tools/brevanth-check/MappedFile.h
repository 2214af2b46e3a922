#pragma once
// A file's bytes mapped read-only: the system reads only the pages that are looked at, so an
// executable of 100 MB costs its headers, its version resource and the few call sites read.
// MappedFilePosix.cpp and MappedFileWindows.cpp implement it for the two builds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

namespace check
{
    class MappedFile
    {
    public:
        MappedFile() = default;
        MappedFile(MappedFile&& a_other) noexcept :
            _data(std::exchange(a_other._data, nullptr)), _size(std::exchange(a_other._size, 0))
        {}
        MappedFile& operator=(MappedFile&& a_other) noexcept
        {
            std::swap(_data, a_other._data);
            std::swap(_size, a_other._size);
            return *this;
        }
        MappedFile(const MappedFile&) = delete;
        MappedFile& operator=(const MappedFile&) = delete;
        ~MappedFile();

        // A regular file's bytes; none for a folder, a device, a FIFO, or a file that cannot be
        // opened or mapped. An empty file maps to no bytes.
        [[nodiscard]] static std::optional<MappedFile> open(const std::filesystem::path& a_path);

        [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return { _data, _size }; }

    private:
        MappedFile(const std::uint8_t* a_data, std::size_t a_size) noexcept : _data(a_data), _size(a_size) {}

        const std::uint8_t* _data{ nullptr };
        std::size_t _size{ 0 };
    };
}
