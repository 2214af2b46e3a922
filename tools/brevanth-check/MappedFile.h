#pragma once
// A file mapped read-only: a 100 MB executable costs only the pages read (headers, version
// resource, call sites).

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

        // None for a folder, a device, a FIFO, or what cannot be opened or mapped.
        [[nodiscard]] static std::optional<MappedFile> open(const std::filesystem::path& a_path);

        [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return { _data, _size }; }

    private:
        MappedFile(const std::uint8_t* a_data, std::size_t a_size) noexcept : _data(a_data), _size(a_size) {}

        const std::uint8_t* _data{ nullptr };
        std::size_t _size{ 0 };
    };
}
