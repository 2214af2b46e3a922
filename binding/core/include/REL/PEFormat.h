#pragma once
// The 64-bit PE headers the readers of the game's image, of files on disk and of a plugin's mapped image (the simulated
// extender) use, and a bounded little-endian read. The bytes between used fields are kept as unread runs, so sizes and
// offsets are the format's own (checked below).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace REL::pe
{
    // Fields are copied byte for byte, which is little-endian only on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)
    // The DOS header at the start of the image: where the NT headers lie.
    struct DosHeader
    {
        std::uint8_t unread[0x3C];
        std::uint32_t ntHeaders;  // from the start of the image
    };

    // At DosHeader::ntHeaders: the signature and the file header.
    struct NtHeaders
    {
        std::uint32_t signature;  // kSignature
        std::uint16_t machine;
        std::uint16_t sectionCount;
        std::uint8_t unread[12];
        std::uint16_t optionalHeaderSize;  // the section table follows the optional header
        std::uint8_t unread2[2];
    };

    // The PE32+ optional header, right after the NT headers, up to its directory count; the data
    // directories follow it.
    struct OptionalHeader
    {
        std::uint16_t magic;  // kPE32PlusMagic
        std::uint8_t unread[0x36];
        std::uint32_t sizeOfImage;
        std::uint8_t unread2[0x30];
        std::uint32_t directoryCount;
    };

    struct DataDirectory
    {
        std::uint32_t rva;
        std::uint32_t size;
    };

    struct SectionHeader
    {
        char name[8];  // without a terminator when it has 8 characters
        std::uint32_t virtualSize;
        std::uint32_t virtualAddress;
        std::uint32_t rawSize;
        std::uint32_t rawOffset;  // from the start of the file
        std::uint8_t unread[12];
        std::uint32_t characteristics;
    };

    // The export directory, at the export data directory's address.
    struct ExportDirectory
    {
        std::uint8_t unread[0x14];
        std::uint32_t functionCount;
        std::uint32_t nameCount;
        std::uint32_t functions;  // the address of the table of function addresses
        std::uint32_t names;      // of the name addresses, sorted by name
        std::uint32_t ordinals;   // of the 16-bit function indexes, in the order of the names
    };

    // A directory of the resource tree: its header, then namedCount + idCount ResourceEntry.
    struct ResourceDirectory
    {
        std::uint8_t unread[12];
        std::uint16_t namedCount;
        std::uint16_t idCount;
    };

    struct ResourceEntry
    {
        std::uint32_t name;    // an identifier, or with kResourceIsName the offset of a name
        std::uint32_t target;  // with kResourceSubdirectory a directory, else a ResourceData
    };

    // The start of a resource's data entry, which a leaf entry points to (the code page and a
    // reserved word follow, which nothing reads).
    struct ResourceData
    {
        std::uint32_t rva;
        std::uint32_t size;
    };
#pragma pack(pop)

    static_assert(sizeof(DosHeader) == 0x40 && offsetof(DosHeader, ntHeaders) == 0x3C);
    static_assert(sizeof(NtHeaders) == 0x18 && offsetof(NtHeaders, machine) == 4 &&
        offsetof(NtHeaders, sectionCount) == 6 && offsetof(NtHeaders, optionalHeaderSize) == 0x14);
    static_assert(sizeof(OptionalHeader) == 112 && offsetof(OptionalHeader, sizeOfImage) == 0x38 &&
        offsetof(OptionalHeader, directoryCount) == 108);
    static_assert(sizeof(DataDirectory) == 8);
    static_assert(sizeof(SectionHeader) == 40 && offsetof(SectionHeader, virtualSize) == 8 &&
        offsetof(SectionHeader, virtualAddress) == 12 && offsetof(SectionHeader, rawSize) == 16 &&
        offsetof(SectionHeader, rawOffset) == 20 && offsetof(SectionHeader, characteristics) == 36);
    static_assert(sizeof(ExportDirectory) == 0x28 && offsetof(ExportDirectory, functionCount) == 0x14 &&
        offsetof(ExportDirectory, nameCount) == 0x18 && offsetof(ExportDirectory, functions) == 0x1C &&
        offsetof(ExportDirectory, names) == 0x20 && offsetof(ExportDirectory, ordinals) == 0x24);
    static_assert(sizeof(ResourceDirectory) == 16 && offsetof(ResourceDirectory, namedCount) == 12 &&
        offsetof(ResourceDirectory, idCount) == 14);
    static_assert(sizeof(ResourceEntry) == 8 && offsetof(ResourceEntry, target) == 4);
    static_assert(sizeof(ResourceData) == 8 && offsetof(ResourceData, size) == 4);

    inline constexpr std::uint32_t kSignature = 0x00004550;  // "PE\0\0"
    inline constexpr std::uint16_t kPE32PlusMagic = 0x20B;

    // Indexes of the data directories that are read.
    enum Directory : std::size_t
    {
        kExportDirectory = 0,
        kResourceDirectory = 2
    };

    inline constexpr std::uint32_t kSectionWrite = 0x80000000;  // in SectionHeader::characteristics

    inline constexpr std::uint32_t kResourceIsName = 0x80000000;        // in ResourceEntry::name
    inline constexpr std::uint32_t kResourceSubdirectory = 0x80000000;  // in ResourceEntry::target

    // The T stored at a_offset (its fields little-endian, as the format stores them), or nothing
    // when it does not lie whole in a_bytes.
    template <class T, class Byte>
    [[nodiscard]] std::optional<T> read_le(std::span<const Byte> a_bytes, std::size_t a_offset) noexcept
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(Byte) == 1);
        if (a_offset > a_bytes.size() || a_bytes.size() - a_offset < sizeof(T)) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, a_bytes.data() + a_offset, sizeof(T));
        return value;
    }
}
