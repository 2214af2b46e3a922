/*
 * Parses PE32+ headers and an export table straight from a byte span, without loading anything.
 * Each public function first goes through OptionalHeader, which checks the signatures and answers
 * the offset the later reads are based on. FindExport then follows the export directory from name
 * to ordinal to function address. Nothing is kept between calls.
 */
#include "ImageExports.h"

#include "REL/PEFormat.h"

#include <cstddef>
#include <cstring>

namespace sim
{
    namespace
    {
        namespace pe = REL::pe;

        constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"

        // The optional header's offset in a PE32+ image, checked as far as its magic.
        std::optional<std::size_t> OptionalHeader(std::span<const std::uint8_t> a_bytes)
        {
            const auto dos = pe::read_le<pe::DosHeader>(a_bytes, 0);
            // An empty read compares unequal to any value, so a span that is too short is refused
            // just like a wrong signature. The test of dos must stay ahead of the read that uses
            // its ntHeaders.
            if (pe::read_le<std::uint16_t>(a_bytes, 0) != kDosSignature || !dos ||
                pe::read_le<std::uint32_t>(a_bytes, dos->ntHeaders) != pe::kSignature) {
                return std::nullopt;
            }
            const std::size_t optional = std::size_t{ dos->ntHeaders } + sizeof(pe::NtHeaders);
            if (pe::read_le<std::uint16_t>(a_bytes, optional) != pe::kPE32PlusMagic) {
                return std::nullopt;
            }
            return optional;
        }

        // The C string at a_offset equals a_name, within the span.
        bool NameAt(std::span<const std::uint8_t> a_bytes, std::size_t a_offset, std::string_view a_name)
        {
            // The offset is compared first so that the subtraction cannot wrap. The <= leaves room
            // for the terminator: with 4 bytes left, a 3-letter name fits and a 4-letter one does
            // not.
            if (a_offset > a_bytes.size() || a_bytes.size() - a_offset <= a_name.size()) {
                return false;
            }
            return std::memcmp(a_bytes.data() + a_offset, a_name.data(), a_name.size()) == 0 &&
                a_bytes[a_offset + a_name.size()] == 0;
        }
    }

    std::optional<std::uint16_t> ImageMachine(std::span<const std::uint8_t> a_headers)
    {
        const auto optional = OptionalHeader(a_headers);
        if (!optional) {
            return std::nullopt;
        }
        // Dereferenced unchecked because OptionalHeader has already read the magic that lies just
        // after these headers.
        return pe::read_le<pe::NtHeaders>(a_headers, *optional - sizeof(pe::NtHeaders))->machine;
    }

    std::optional<std::size_t> MappedImageSize(std::span<const std::uint8_t> a_headers)
    {
        const auto optional = OptionalHeader(a_headers);
        if (!optional) {
            return std::nullopt;
        }
        const auto size = pe::read_le<std::uint32_t>(a_headers, *optional + offsetof(pe::OptionalHeader, sizeOfImage));
        return size ? std::optional<std::size_t>(*size) : std::nullopt;
    }

    // Nothing means a malformed image; a result whose rva is empty means the image was readable
    // but has no usable export of that name.
    std::optional<ImageExport> FindExport(std::span<const std::uint8_t> a_image, std::string_view a_name)
    {
        const auto optional = OptionalHeader(a_image);
        if (!optional) {
            return std::nullopt;
        }
        ImageExport found;
        found.machine = *ImageMachine(a_image);
        const auto header = pe::read_le<pe::OptionalHeader>(a_image, *optional);
        const auto directory = pe::read_le<pe::DataDirectory>(
            a_image, *optional + sizeof(pe::OptionalHeader) + sizeof(pe::DataDirectory) * pe::kExportDirectory);
        if (!header || !directory) {
            return std::nullopt;
        }
        if (header->directoryCount <= pe::kExportDirectory || directory->rva == 0) {
            return found;  // no export table
        }

        const auto table = pe::read_le<pe::ExportDirectory>(a_image, directory->rva);
        if (!table || directory->size < sizeof(pe::ExportDirectory)) {
            return std::nullopt;
        }
        // The names are scanned in order and the first match decides. A nameCount larger than the
        // image can hold ends at the first failed read.
        for (std::uint32_t i = 0; i < table->nameCount; ++i) {
            const auto name = pe::read_le<std::uint32_t>(a_image, std::size_t{ table->names } + 4 * std::size_t{ i });
            if (!name) {
                return std::nullopt;
            }
            if (!NameAt(a_image, *name, a_name)) {
                continue;
            }
            // Names and ordinals run in parallel: name 2 has its ordinal at ordinals + 4, and an
            // ordinal of 5 there leads to functions + 20. The ordinal indexes functions directly,
            // with no base subtracted.
            const auto ordinal =
                pe::read_le<std::uint16_t>(a_image, std::size_t{ table->ordinals } + 2 * std::size_t{ i });
            if (!ordinal || *ordinal >= table->functionCount) {
                return std::nullopt;
            }
            const auto rva =
                pe::read_le<std::uint32_t>(a_image, std::size_t{ table->functions } + 4 * std::size_t{ *ordinal });
            if (!rva) {
                return std::nullopt;
            }
            // An address inside the export table itself is a forwarder: a text naming another DLL.
            if (*rva != 0 && !(*rva >= directory->rva && *rva - directory->rva < directory->size)) {
                // For a table at 0x2000 of size 0x100, 0x20FF counts as a forwarder and 0x2100 as
                // an address.
                found.rva = *rva;
            }
            return found;
        }
        return found;
    }
}
