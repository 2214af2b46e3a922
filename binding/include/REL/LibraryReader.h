#pragma once
// The address-library file read through Win32 for the identifier database.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace REL
{
    // Opened with sharing allowed and read only as far as its header says it can reach. read() gives nothing when a
    // read fails.
    class LibraryReader
    {
    public:
        explicit LibraryReader(std::wstring_view a_path);
        LibraryReader(const LibraryReader&) = delete;
        LibraryReader& operator=(const LibraryReader&) = delete;
        ~LibraryReader() { close(); }

        [[nodiscard]] bool is_open() const noexcept;
        [[nodiscard]] std::optional<std::vector<std::uint8_t>> read() const;
        void close() noexcept;

    private:
        void* _handle;
    };
}
