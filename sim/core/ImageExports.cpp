/*
 * Finds a named export in a PE32+ image by treating the image as plain bytes. OptionalHeader
 * checks the signatures first and gives the offset from which the three public functions reach
 * their fields. FindExport then goes from the export directory to the name, ordinal and function
 * tables. The addresses stored there count from the image's start and serve directly as offsets
 * into the span, so it needs the mapped layout, while the other two need only the headers.
 */
#include "ImageExports.h"

#include <cstring>

namespace sim
{
    namespace
    {
        // Offsets of the PE format that the walk needs.
        constexpr std::size_t kNtHeadersOffsetField = 0x3C;  // in the DOS header
        constexpr std::uint32_t kPeSignature = 0x00004550;   // "PE\0\0"
        constexpr std::size_t kMachineField = 4;             // from the signature
        constexpr std::size_t kOptionalHeader = 0x18;        // from the signature
        constexpr std::uint16_t kPe32PlusMagic = 0x20B;
        constexpr std::size_t kSizeOfImageField = 56;  // in the optional header
        constexpr std::size_t kDirectoryCountField = 108;
        // Each directory entry takes 8 bytes: a 32-bit address, then a 32-bit size.
        constexpr std::size_t kDirectories = 112;
        constexpr std::size_t kExportDirectory = 0;  // index of the export table

        // In the export directory.
        constexpr std::size_t kFunctionCount = 0x14;
        constexpr std::size_t kNameCount = 0x18;
        constexpr std::size_t kFunctionTable = 0x1C;
        constexpr std::size_t kNameTable = 0x20;
        // Holds 16-bit entries parallel to the name table, whereas the name and function tables
        // hold 32-bit addresses.
        constexpr std::size_t kOrdinalTable = 0x24;
        constexpr std::size_t kExportDirectorySize = 0x28;

        template <class T>
        std::optional<T> Read(std::span<const std::uint8_t> a_bytes, std::size_t a_offset)
        {
            // The offset is compared first so that the subtraction cannot wrap. In a span of 64
            // bytes, a 4-byte read at 60 just fits; at 61 only 3 bytes are left and the answer is
            // nothing.
            if (a_offset > a_bytes.size() || a_bytes.size() - a_offset < sizeof(T)) {
                return std::nullopt;
            }
            T value;
            // Copied rather than read through a cast pointer, since the offset need not be aligned
            // for T.
            std::memcpy(&value, a_bytes.data() + a_offset, sizeof(T));
            return value;
        }

        // The optional header's offset in a PE32+ image, checked as far as the directories.
        std::optional<std::size_t> OptionalHeader(std::span<const std::uint8_t> a_bytes)
        {
            const auto nt = Read<std::uint32_t>(a_bytes, kNtHeadersOffsetField);
            // An empty optional compares unequal to a value, so a span too short for a field is
            // refused like a wrong signature. The test of nt must stay ahead of its use in the
            // next read.
            if (Read<std::uint16_t>(a_bytes, 0) != std::uint16_t{ 0x5A4D } || !nt ||
                Read<std::uint32_t>(a_bytes, *nt) != kPeSignature) {
                return std::nullopt;
            }
            // Widened before adding, so a huge header offset cannot wrap around in 32 bits. With
            // nt = 0x80 the optional header starts at 0x98.
            const std::size_t optional = std::size_t{ *nt } + kOptionalHeader;
            if (Read<std::uint16_t>(a_bytes, optional) != kPe32PlusMagic) {
                return std::nullopt;
            }
            return optional;
        }

        // The C string at a_offset equals a_name, within the span.
        bool NameAt(std::span<const std::uint8_t> a_bytes, std::size_t a_offset, std::string_view a_name)
        {
            // The <= keeps one byte for the terminator: a name of 4 characters needs 5 bytes in
            // the span.
            if (a_offset > a_bytes.size() || a_bytes.size() - a_offset <= a_name.size()) {
                return false;
            }
            // The zero after the name keeps "Load" from matching an export called "LoadAll".
            return std::memcmp(a_bytes.data() + a_offset, a_name.data(), a_name.size()) == 0 &&
                a_bytes[a_offset + a_name.size()] == 0;
        }
    }

    std::optional<std::uint16_t> ImageMachine(std::span<const std::uint8_t> a_headers)
    {
        const auto optional = OptionalHeader(a_headers);
        // Steps back to the signature and on to the machine field: 0x98 - 0x18 + 4 = 0x84 for the
        // example in OptionalHeader.
        return optional ? Read<std::uint16_t>(a_headers, *optional - kOptionalHeader + kMachineField) : std::nullopt;
    }

    std::optional<std::size_t> MappedImageSize(std::span<const std::uint8_t> a_headers)
    {
        const auto optional = OptionalHeader(a_headers);
        if (!optional) {
            return std::nullopt;
        }
        const auto size = Read<std::uint32_t>(a_headers, *optional + kSizeOfImageField);
        return size ? std::optional<std::size_t>(*size) : std::nullopt;
    }

    std::optional<ImageExport> FindExport(std::span<const std::uint8_t> a_image, std::string_view a_name)
    {
        const auto optional = OptionalHeader(a_image);
        if (!optional) {
            return std::nullopt;
        }
        ImageExport found;
        // Cannot be empty here: OptionalHeader has already read bytes that lie beyond the machine
        // field.
        found.machine = *ImageMachine(a_image);
        const auto directories = Read<std::uint32_t>(a_image, *optional + kDirectoryCountField);
        const auto table = Read<std::uint32_t>(a_image, *optional + kDirectories + 8 * kExportDirectory);
        const auto tableSize = Read<std::uint32_t>(a_image, *optional + kDirectories + 8 * kExportDirectory + 4);
        if (!directories || !table || !tableSize) {
            return std::nullopt;
        }
        // An image without exports is valid, so the answer carries the machine and no address,
        // unlike the empty answer for fields that cannot be read.
        if (*directories <= kExportDirectory || *table == 0) {
            return found;  // no export table
        }

        const auto functionCount = Read<std::uint32_t>(a_image, std::size_t{ *table } + kFunctionCount);
        const auto names = Read<std::uint32_t>(a_image, std::size_t{ *table } + kNameCount);
        const auto functions = Read<std::uint32_t>(a_image, std::size_t{ *table } + kFunctionTable);
        const auto nameTable = Read<std::uint32_t>(a_image, std::size_t{ *table } + kNameTable);
        const auto ordinals = Read<std::uint32_t>(a_image, std::size_t{ *table } + kOrdinalTable);
        if (!functionCount || !names || !functions || !nameTable || !ordinals || *tableSize < kExportDirectorySize) {
            return std::nullopt;
        }
        // The names are compared one by one, without relying on their order. An oversized name
        // count ends at the first table entry outside the span.
        for (std::uint32_t i = 0; i < *names; ++i) {
            const auto name = Read<std::uint32_t>(a_image, std::size_t{ *nameTable } + 4 * std::size_t{ i });
            if (!name) {
                return std::nullopt;
            }
            if (!NameAt(a_image, *name, a_name)) {
                continue;
            }
            // The name's index i selects the ordinal, and the ordinal, not i, selects the
            // function. If name 3 has ordinal 7, the ordinal is read at offset 6 of its table and
            // the address at offset 28 of the function table.
            const auto ordinal = Read<std::uint16_t>(a_image, std::size_t{ *ordinals } + 2 * std::size_t{ i });
            if (!ordinal || *ordinal >= *functionCount) {
                return std::nullopt;
            }
            const auto rva = ordinal
                ? Read<std::uint32_t>(a_image, std::size_t{ *functions } + 4 * std::size_t{ *ordinal })
                : std::nullopt;
            if (!rva) {
                return std::nullopt;
            }
            // An address inside the export table itself is a forwarder: a text naming another DLL.
            if (*rva != 0 && !(*rva >= *table && *rva - *table < *tableSize)) {
                // With an export table at 0x5000 of size 0x200, an address of 0x1400 is kept,
                // while 0x5100 or 0 leaves rva empty.
                found.rva = *rva;
            }
            return found;
        }
        return found;
    }
}
