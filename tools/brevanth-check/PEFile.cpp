#include "PEFile.h"

#include "REL/PEFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace check
{
    namespace
    {
        using namespace REL::pe;

        // The file header's machine field, from the NT headers.
        constexpr std::size_t kMachine = 4;

        // The export directory.
        constexpr std::size_t kExportNameCount = 24;
        constexpr std::size_t kExportFunctions = 28;
        constexpr std::size_t kExportNames = 32;
        constexpr std::size_t kExportOrdinals = 36;

        // The resource tree: a directory of 16 bytes, then 8-byte entries.
        constexpr std::size_t kResourceNamedCount = 12;
        constexpr std::size_t kResourceIdCount = 14;
        constexpr std::size_t kResourceEntries = 16;
        constexpr std::size_t kResourceEntrySize = 8;  // its name or identifier, then its target
        constexpr std::size_t kResourceEntryTarget = 4;
        constexpr std::uint32_t kResourceSubdirectory = 0x80000000;
        constexpr std::uint32_t kResourceIsName = 0x80000000;
        constexpr std::uint32_t kVersionResourceType = 16;

        template <class T>
        std::optional<T> read(std::span<const std::uint8_t> a_bytes, std::size_t a_offset) noexcept
        {
            return read_le<T>(a_bytes, a_offset);
        }

        // The version resource's blocks: length, value length, type, key, value, children.
        struct Block
        {
            std::u16string key;
            std::span<const std::uint8_t> value;     // from the value to the block's end
            std::span<const std::uint8_t> children;  // after the value, to the block's end
        };

        constexpr std::size_t align4(std::size_t a_offset) noexcept { return (a_offset + 3) & ~std::size_t{ 3 }; }

        // The block at the start of a_bytes (which begins 4-aligned in the resource).
        std::optional<Block> read_block(std::span<const std::uint8_t> a_bytes)
        {
            const auto length = read<std::uint16_t>(a_bytes, 0);
            const auto valueLength = read<std::uint16_t>(a_bytes, 2);
            const auto type = read<std::uint16_t>(a_bytes, 4);
            if (!length || !valueLength || !type || *length < 6 || *length > a_bytes.size()) {
                return std::nullopt;
            }
            const auto block = a_bytes.first(*length);
            Block out;
            std::size_t at = 6;
            for (;; at += 2) {
                const auto c = read<char16_t>(block, at);
                if (!c) {
                    return std::nullopt;
                }
                if (*c == u'\0') {
                    at += 2;
                    break;
                }
                out.key.push_back(*c);
            }
            at = std::min(align4(at), block.size());
            // A text value counts characters, a binary one bytes.
            const std::size_t valueBytes = std::min<std::size_t>(*type == 1 ? *valueLength * 2u : *valueLength, block.size() - at);
            out.value = block.subspan(at);
            out.children = block.subspan(std::min(align4(at + valueBytes), block.size()));
            return out;
        }

        bool same_key(std::u16string_view a_key, std::string_view a_wanted) noexcept
        {
            const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
            return a_key.size() == a_wanted.size() &&
                std::equal(a_key.begin(), a_key.end(), a_wanted.begin(), [&](char16_t a, char b) { return lower(a) == lower(static_cast<unsigned char>(b)); });
        }

        // The child of a block whose key matches (letters compared without case, as the version API does).
        std::optional<Block> child(const Block& a_parent, std::string_view a_key)
        {
            auto rest = a_parent.children;
            while (rest.size() >= 6) {
                const auto block = read_block(rest);
                if (!block) {
                    return std::nullopt;
                }
                if (same_key(block->key, a_key)) {
                    return block;
                }
                const auto length = *read<std::uint16_t>(rest, 0);
                rest = rest.subspan(std::min(align4(length), rest.size()));
            }
            return std::nullopt;
        }
    }

    std::optional<PEFile> PEFile::parse(std::span<const std::uint8_t> a_bytes)
    {
        const auto ntOffset = read<std::uint32_t>(a_bytes, kNtHeadersPointer);
        if (!ntOffset || read<std::uint32_t>(a_bytes, *ntOffset) != kSignature) {
            return std::nullopt;
        }
        const std::size_t nt = *ntOffset;
        const auto sectionCount = read<std::uint16_t>(a_bytes, nt + kSectionCount);
        const auto optionalSize = read<std::uint16_t>(a_bytes, nt + kOptionalHeaderSize);
        const std::size_t optional = nt + kOptionalHeader;
        if (!sectionCount || !optionalSize || read<std::uint16_t>(a_bytes, optional) != kPE32PlusMagic) {
            return std::nullopt;
        }
        PEFile file;
        file._bytes = a_bytes;
        file._machine = read<std::uint16_t>(a_bytes, nt + kMachine).value_or(0);
        const auto directoryCount = read<std::uint32_t>(a_bytes, optional + kDirectoryCount);
        if (!directoryCount) {
            return std::nullopt;
        }
        const auto directory = [&](std::size_t a_index) -> std::uint32_t {
            const std::size_t entry = kDirectories + a_index * kDirectoryEntrySize;
            if (a_index >= *directoryCount || entry + kDirectoryEntrySize > *optionalSize) {
                return 0;
            }
            return read<std::uint32_t>(a_bytes, optional + entry).value_or(0);
        };
        file._exportRva = directory(kExportDirectory);
        file._resourceRva = directory(kResourceDirectory);

        const std::size_t first = optional + *optionalSize;
        for (std::size_t i = 0; i < *sectionCount; ++i) {
            const std::size_t at = first + i * kSectionHeaderSize;
            if (at + kSectionHeaderSize > a_bytes.size()) {
                return std::nullopt;
            }
            file._sections.push_back({ *read<std::uint32_t>(a_bytes, at + kSectionVirtualAddress), *read<std::uint32_t>(a_bytes, at + kSectionRawSize),
                *read<std::uint32_t>(a_bytes, at + kSectionRawOffset) });
        }
        return file;
    }

    std::span<const std::uint8_t> PEFile::at_rva(std::uint32_t a_rva) const noexcept
    {
        for (const auto& section : _sections) {
            const std::uint64_t start = section.virtualAddress;
            if (a_rva >= start && a_rva - start < section.rawSize && section.rawOffset <= _bytes.size()) {
                const auto data = _bytes.subspan(section.rawOffset, std::min<std::size_t>(section.rawSize, _bytes.size() - section.rawOffset));
                return data.subspan(std::min<std::size_t>(a_rva - start, data.size()));
            }
        }
        return {};
    }

    std::optional<std::span<const std::uint8_t>> PEFile::exported(std::string_view a_name, std::size_t a_size) const
    {
        const auto directory = at_rva(_exportRva);
        const auto nameCount = read<std::uint32_t>(directory, kExportNameCount);
        const auto functions = read<std::uint32_t>(directory, kExportFunctions);
        const auto names = read<std::uint32_t>(directory, kExportNames);
        const auto ordinals = read<std::uint32_t>(directory, kExportOrdinals);
        if (_exportRva == 0 || !nameCount || !functions || !names || !ordinals) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < *nameCount; ++i) {
            const auto nameRva = read<std::uint32_t>(at_rva(*names), i * sizeof(std::uint32_t));
            if (!nameRva) {
                return std::nullopt;
            }
            const auto text = at_rva(*nameRva);
            const auto end = std::find(text.begin(), text.end(), std::uint8_t{ 0 });
            if (end == text.end() ||
                std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin())) != a_name) {
                continue;
            }
            const auto ordinal = read<std::uint16_t>(at_rva(*ordinals), i * sizeof(std::uint16_t));
            const auto address = ordinal ? read<std::uint32_t>(at_rva(*functions), *ordinal * sizeof(std::uint32_t)) : std::nullopt;
            const auto object = address ? at_rva(*address) : std::span<const std::uint8_t>{};
            if (object.size() < a_size) {
                return std::nullopt;
            }
            return object.first(a_size);
        }
        return std::nullopt;
    }

    std::optional<std::u16string> PEFile::product_version() const
    {
        // Type, then name, then language: the first entry of the last two levels, as the
        // version API picks it for a file with one version resource.
        const auto tree = at_rva(_resourceRva);
        if (_resourceRva == 0) {
            return std::nullopt;
        }
        std::uint32_t node = 0;
        for (int level = 0; level < 3; ++level) {
            const auto dir = tree.subspan(std::min<std::size_t>(node, tree.size()));
            const auto named = read<std::uint16_t>(dir, kResourceNamedCount);
            const auto ids = read<std::uint16_t>(dir, kResourceIdCount);
            if (!named || !ids) {
                return std::nullopt;
            }
            std::optional<std::uint32_t> next;
            for (std::size_t i = 0; i < std::size_t{ *named } + *ids && !next; ++i) {
                const auto name = read<std::uint32_t>(dir, kResourceEntries + i * kResourceEntrySize);
                const auto target = read<std::uint32_t>(dir, kResourceEntries + i * kResourceEntrySize + kResourceEntryTarget);
                if (!name || !target) {
                    return std::nullopt;
                }
                const bool wanted = level > 0 || (!(*name & kResourceIsName) && *name == kVersionResourceType);
                const bool subdirectory = (*target & kResourceSubdirectory) != 0;
                if (wanted && subdirectory == (level < 2)) {
                    next = *target & ~kResourceSubdirectory;
                }
            }
            if (!next) {
                return std::nullopt;
            }
            node = *next;
        }
        const auto entry = tree.subspan(std::min<std::size_t>(node, tree.size()));
        const auto dataRva = read<std::uint32_t>(entry, 0);
        const auto dataSize = read<std::uint32_t>(entry, 4);
        if (!dataRva || !dataSize) {
            return std::nullopt;
        }
        auto data = at_rva(*dataRva);
        data = data.first(std::min<std::size_t>(data.size(), *dataSize));

        auto block = read_block(data);
        if (!block || !same_key(block->key, "VS_VERSION_INFO")) {
            return std::nullopt;
        }
        for (const std::string_view key : { "StringFileInfo", "040904B0", "ProductVersion" }) {
            block = child(*block, key);
            if (!block) {
                return std::nullopt;
            }
        }
        std::u16string text;
        for (std::size_t at = 0;; at += 2) {
            const auto c = read<char16_t>(block->value, at);
            if (!c || *c == u'\0') {
                return text;
            }
            text.push_back(*c);
        }
    }
}
