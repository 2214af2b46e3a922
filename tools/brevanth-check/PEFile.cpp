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

        // The resource type of the version resource.
        constexpr std::uint32_t kVersionResourceType = 16;

        template <class T>
        std::optional<T> read(std::span<const std::uint8_t> a_bytes, std::size_t a_offset) noexcept
        {
            return read_le<T>(a_bytes, a_offset);
        }

        // A block of the version resource begins with this, then its key, value and children.
        struct BlockHeader
        {
            std::uint16_t length;  // of the whole block, children included
            std::uint16_t valueLength;
            std::uint16_t type;  // kTextValue or binary
        };
        static_assert(sizeof(BlockHeader) == 6);

        // A value of this type counts its length in characters, a binary one in bytes.
        constexpr std::uint16_t kTextValue = 1;

        struct Block
        {
            std::size_t length;  // of the whole block, children included (BlockHeader::length)
            std::u16string key;
            std::span<const std::uint8_t> value;     // from the value to the block's end
            std::span<const std::uint8_t> children;  // after the value, to the block's end
        };

        constexpr std::size_t align4(std::size_t a_offset) noexcept { return (a_offset + 3) & ~std::size_t{ 3 }; }

        // The block at the start of a_bytes (which begins 4-aligned in the resource).
        std::optional<Block> read_block(std::span<const std::uint8_t> a_bytes)
        {
            const auto header = read<BlockHeader>(a_bytes, 0);
            if (!header || header->length < sizeof(BlockHeader) || header->length > a_bytes.size()) {
                return std::nullopt;
            }
            const auto block = a_bytes.first(header->length);
            Block out;
            out.length = header->length;
            std::size_t at = sizeof(BlockHeader);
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
            const std::size_t valueBytes =
                std::min<std::size_t>(header->type == kTextValue ? header->valueLength * 2u : header->valueLength, block.size() - at);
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
            while (rest.size() >= sizeof(BlockHeader)) {
                const auto block = read_block(rest);
                if (!block) {
                    return std::nullopt;
                }
                if (same_key(block->key, a_key)) {
                    return block;
                }
                rest = rest.subspan(std::min(align4(block->length), rest.size()));
            }
            return std::nullopt;
        }
    }

    std::optional<PEFile> PEFile::parse(std::span<const std::uint8_t> a_bytes)
    {
        const auto dos = read<DosHeader>(a_bytes, 0);
        const auto nt = dos ? read<NtHeaders>(a_bytes, dos->ntHeaders) : std::nullopt;
        if (!nt || nt->signature != kSignature) {
            return std::nullopt;
        }
        const std::size_t optional = std::size_t{ dos->ntHeaders } + sizeof(NtHeaders);
        const auto header = read<OptionalHeader>(a_bytes, optional);
        if (!header || header->magic != kPE32PlusMagic) {
            return std::nullopt;
        }
        PEFile file;
        file._bytes = a_bytes;
        file._machine = nt->machine;
        const auto directory = [&](std::size_t a_index) -> std::uint32_t {
            const std::size_t entry = sizeof(OptionalHeader) + a_index * sizeof(DataDirectory);
            if (a_index >= header->directoryCount || entry + sizeof(DataDirectory) > nt->optionalHeaderSize) {
                return 0;
            }
            const auto found = read<DataDirectory>(a_bytes, optional + entry);
            return found ? found->rva : 0;
        };
        file._exportRva = directory(kExportDirectory);
        file._resourceRva = directory(kResourceDirectory);

        const std::size_t first = optional + nt->optionalHeaderSize;
        for (std::size_t i = 0; i < nt->sectionCount; ++i) {
            const auto section = read<SectionHeader>(a_bytes, first + i * sizeof(SectionHeader));
            if (!section) {
                return std::nullopt;
            }
            file._sections.push_back({ section->virtualAddress, section->rawSize, section->rawOffset });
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
        const auto directory = read<ExportDirectory>(at_rva(_exportRva), 0);
        if (_exportRva == 0 || !directory) {
            return std::nullopt;
        }
        for (std::uint32_t i = 0; i < directory->nameCount; ++i) {
            const auto nameRva = read<std::uint32_t>(at_rva(directory->names), i * sizeof(std::uint32_t));
            if (!nameRva) {
                return std::nullopt;
            }
            const auto text = at_rva(*nameRva);
            const auto end = std::find(text.begin(), text.end(), std::uint8_t{ 0 });
            if (end == text.end() ||
                std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin())) != a_name) {
                continue;
            }
            const auto ordinal = read<std::uint16_t>(at_rva(directory->ordinals), i * sizeof(std::uint16_t));
            const auto address = ordinal ? read<std::uint32_t>(at_rva(directory->functions), *ordinal * sizeof(std::uint32_t)) : std::nullopt;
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
            const auto dir = read<ResourceDirectory>(tree, node);
            if (!dir) {
                return std::nullopt;
            }
            std::optional<std::uint32_t> next;
            for (std::size_t i = 0; i < std::size_t{ dir->namedCount } + dir->idCount && !next; ++i) {
                const auto entry = read<ResourceEntry>(tree, std::size_t{ node } + sizeof(ResourceDirectory) + i * sizeof(ResourceEntry));
                if (!entry) {
                    return std::nullopt;
                }
                const bool wanted = level > 0 || (!(entry->name & kResourceIsName) && entry->name == kVersionResourceType);
                const bool subdirectory = (entry->target & kResourceSubdirectory) != 0;
                if (wanted && subdirectory == (level < 2)) {
                    next = entry->target & ~kResourceSubdirectory;
                }
            }
            if (!next) {
                return std::nullopt;
            }
            node = *next;
        }
        const auto leaf = read<ResourceData>(tree, node);
        if (!leaf) {
            return std::nullopt;
        }
        auto data = at_rva(leaf->rva);
        data = data.first(std::min<std::size_t>(data.size(), leaf->size));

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
