#pragma once
// The 64-bit PE format's header fields, for the readers of the game's loaded image and of files on
// disk (brevanth-check), and a little-endian read that never leaves its bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace REL::pe
{
    inline constexpr std::size_t kNtHeadersPointer = 0x3C;    // e_lfanew in the DOS header
    inline constexpr std::uint32_t kSignature = 0x00004550;   // "PE\0\0", at the NT headers
    inline constexpr std::size_t kSectionCount = 6;           // from the NT headers
    inline constexpr std::size_t kOptionalHeaderSize = 0x14;  // from the NT headers
    inline constexpr std::size_t kOptionalHeader = 0x18;      // from the NT headers
    inline constexpr std::uint16_t kPE32PlusMagic = 0x20B;    // the optional header's first field
    inline constexpr std::size_t kSizeOfImage = 0x38;         // from the optional header
    inline constexpr std::size_t kDirectoryCount = 108;       // from the optional header
    inline constexpr std::size_t kDirectories = 112;          // from the optional header
    inline constexpr std::size_t kDirectoryEntrySize = 8;     // a directory's RVA, then its size
    inline constexpr std::size_t kExportDirectory = 0;
    inline constexpr std::size_t kResourceDirectory = 2;
    inline constexpr std::size_t kSectionHeaderSize = 40;
    inline constexpr std::size_t kSectionVirtualSize = 8;  // from a section header
    inline constexpr std::size_t kSectionVirtualAddress = 12;
    inline constexpr std::size_t kSectionRawSize = 16;
    inline constexpr std::size_t kSectionRawOffset = 20;
    inline constexpr std::size_t kSectionCharacteristics = 36;

    // The T stored little-endian at a_offset, or nothing when it does not lie whole in a_bytes.
    template <class T, class Byte>
    [[nodiscard]] std::optional<T> read_le(std::span<const Byte> a_bytes, std::size_t a_offset) noexcept
    {
        if (a_offset > a_bytes.size() || a_bytes.size() - a_offset < sizeof(T)) {
            return std::nullopt;
        }
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<T>(value | static_cast<T>(static_cast<T>(static_cast<std::uint8_t>(a_bytes[a_offset + i])) << (8 * i)));
        }
        return value;
    }
}
