/*
 * Reads PE images straight from a file's bytes: judges whether the section layout can be loaded,
 * turns image addresses into file data, looks up exports and extracts the product version.
 * PEFile::parse comes first; it keeps a view of the caller's bytes, which must outlive the PEFile,
 * and fills the section list that the later lookups share. Export lookups go through at_rva, while
 * product_version finds sections by its own rule, descends the resource tree to a data entry and
 * then walks the version blocks inside it. A lookup that fails answers with an empty optional, an
 * empty span or false.
 */
#include "PEFile.h"

#include "REL/PEFormat.h"
#include "REL/ShownText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        using namespace REL::pe;

        constexpr std::uint16_t kVersionResourceType = 16;
        constexpr std::uint16_t kVersionResourceName = 1;

        template <class T>
        std::optional<T> read(std::span<const std::uint8_t> a_bytes, std::size_t a_offset) noexcept
        {
            return read_le<T>(a_bytes, a_offset);
        }

        // The version API asks for US English first.
        constexpr std::uint16_t kEnglishUs = 0x409;
        // The version API's buffer is (resource size - this) * 4, in 32 bits; a root whose type's low
        // byte is a character is taken for a 16-bit one.
        constexpr std::uint32_t kFixedInfoSize = 52;
        constexpr std::uint16_t kSixteenBitType = 0x20;
        constexpr std::string_view kSignatureMark = "FE2X";  // written after the root block
        constexpr std::uint32_t kLongestRead = 0x7FFFFFFF;   // the version API's file read takes an int count

        // Rounds up to a multiple of 4: 6 becomes 9 & ~3 = 8, while 8 stays 8.
        constexpr std::size_t align4(std::size_t a_offset) noexcept { return (a_offset + 3) & ~std::size_t{ 3 }; }

        // The resource's bytes, zeros to the buffer's size, the mark after the root block. A read
        // beyond the buffer answers nothing.
        class VersionBuffer
        {
        public:
            VersionBuffer(std::span<const std::uint8_t> a_data, std::uint64_t a_size) : _data(a_data), _size(a_size)
            {
                // Read while _mark is still empty, so the root length comes from the resource's
                // own bytes: 0x5C then 0x03 gives 0x35C, and the mark then covers 0x35C to 0x35F.
                // It is set only when all four characters fit in the buffer.
                const auto root =
                    byte(0) && byte(1) ? std::optional<std::size_t>(*byte(0) | *byte(1) << 8) : std::nullopt;
                if (root && _size >= *root + kSignatureMark.size()) {
                    _mark = *root;
                }
            }

            [[nodiscard]] std::optional<std::uint8_t> byte(std::uint64_t a_at) const noexcept
            {
                if (a_at >= _size) {
                    return std::nullopt;
                }
                // Tested before the data, so the mark replaces resource bytes when the resource is
                // longer than its root block.
                if (_mark && a_at >= *_mark && a_at < *_mark + kSignatureMark.size()) {
                    return static_cast<std::uint8_t>(kSignatureMark[a_at - *_mark]);
                }
                return a_at < _data.size() ? _data[a_at] : 0;
            }

            [[nodiscard]] std::optional<std::uint16_t> u16(std::uint64_t a_at) const noexcept
            {
                // Little-endian. A pair that straddles the buffer's end gives none, not half a
                // value.
                const auto low = byte(a_at);
                const auto high = byte(a_at + 1);
                return low && high ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*low | *high << 8))
                                   : std::nullopt;
            }

        private:
            std::span<const std::uint8_t> _data;
            std::uint64_t _size;
            std::optional<std::uint64_t> _mark;
        };

        // Offsets into the buffer.
        struct Block
        {
            std::uint64_t at;
            std::uint16_t length;  // of the whole block, children included
            std::uint16_t valueLength;
            std::uint16_t type;  // 0: a binary value counted in bytes; any other: text counted in characters
            // Without its terminating NUL.
            std::u16string key;
            std::uint64_t value;     // where the value starts
            std::uint64_t children;  // where the first child starts
        };

        // A block is three 16-bit fields, a NUL-terminated UTF-16 key from byte 6, the value, then
        // the children. For a block at 0 with a 15-character key, the NUL sits at 6 + 30 = 36, so
        // the value starts at align4(38) = 40; with a binary value of 52 bytes the children start
        // at 92.
        std::optional<Block> read_block(const VersionBuffer& a_buffer, std::uint64_t a_at)
        {
            const auto length = a_buffer.u16(a_at);
            const auto valueLength = a_buffer.u16(a_at + 2);
            const auto type = a_buffer.u16(a_at + 4);
            if (!length || !valueLength || !type) {
                return std::nullopt;
            }
            Block block{ a_at, *length, *valueLength, *type, {}, 0, 0 };
            std::uint64_t at = a_at + 6;
            // The key has no length field, so the scan runs to its NUL; an unterminated key ends
            // at the buffer's end, where u16 gives none.
            for (;; at += 2) {
                const auto c = a_buffer.u16(at);
                if (!c) {
                    return std::nullopt;
                }
                if (*c == 0) {
                    break;
                }
                block.key.push_back(static_cast<char16_t>(*c));
            }
            // The padding is counted from the block's own start, not from the start of the buffer.
            block.value = a_at + align4(at + 2 - a_at);
            block.children = block.value + align4(std::uint64_t{ block.valueLength } * (block.type != 0 ? 2 : 1));
            return block;
        }

        bool same_key(std::u16string_view a_key, std::string_view a_wanted) noexcept
        {
            const auto lower = [](char16_t c) {
                return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
            };
            // The sizes are compared first because std::equal is given no end for a_wanted and
            // would read past it. Only A to Z are folded; other characters must match exactly.
            return a_key.size() == a_wanted.size() &&
                std::equal(a_key.begin(), a_key.end(), a_wanted.begin(),
                    [&](char16_t a, char b) { return lower(a) == lower(static_cast<unsigned char>(b)); });
        }

        // Keys compared without case; the walk stays inside the parent and stops at a length of 0.
        std::optional<Block> child(const VersionBuffer& a_buffer, const Block& a_parent, std::string_view a_key)
        {
            // The bound applies to where a child starts: one that starts inside the parent but
            // claims a length beyond it is still read, limited by the buffer.
            for (auto at = a_parent.children; at < a_parent.at + a_parent.length;) {
                auto block = read_block(a_buffer, at);
                if (!block) {
                    return std::nullopt;
                }
                if (same_key(block->key, a_key)) {
                    return block;
                }
                // Tested after the key, so a matching block is accepted even with a length of 0.
                // For any other block a length of 0 would leave the position unchanged and the
                // loop would not end.
                if (block->length == 0) {
                    return std::nullopt;
                }
                // Siblings start on 4-byte boundaries, while the stored length leaves out the
                // padding: a length of 0x4A moves on by 0x4C.
                at += align4(block->length);
            }
            return std::nullopt;
        }
    }

    std::optional<std::string> loader_refusal(std::span<const std::uint8_t> a_file)
    {
        constexpr std::size_t kMostSections = 96;
        constexpr std::uint64_t kPage = 0x1000;
        constexpr std::uint64_t kSector = 0x200;  // file positions count in sectors, whatever the file alignment
        constexpr std::size_t kSizeOfImageField = 0x38;
        // Rounds up to whole pages, 0x1001 to 0x2000. The sum is 64-bit, so a size of 0xFFFFFFFF
        // becomes 0x100000000 instead of wrapping to 0.
        const auto pages = [&](std::uint64_t a_size) { return (a_size + kPage - 1) & ~(kPage - 1); };

        const auto dos = read<DosHeader>(a_file, 0);
        const auto nt = dos ? read<NtHeaders>(a_file, dos->ntHeaders) : std::nullopt;
        if (!nt || nt->signature != kSignature) {
            return std::nullopt;
        }
        if (nt->sectionCount > kMostSections) {
            return fmt::format("has {} sections, more than the {} the system loads", nt->sectionCount, kMostSections);
        }
        const std::size_t optional = std::size_t{ dos->ntHeaders } + sizeof(NtHeaders);
        // When the file ends before this field the size counts as 0, and a section that ends above
        // 0 is then refused.
        const auto imageSize = pages(read<std::uint32_t>(a_file, optional + kSizeOfImageField).value_or(0));
        const std::size_t table = optional + nt->optionalHeaderSize;
        // Once this holds, each section header read in the loop below lies inside the file, which
        // is why the result there is dereferenced without a test.
        if (table + std::size_t{ nt->sectionCount } * sizeof(SectionHeader) > a_file.size()) {
            return std::string("has a section table that runs past the end of the file");
        }
        // A last sector that is only partly there counts as whole: a file of 0x1234 bytes ends at
        // 0x1400 here.
        const std::uint64_t fileEnd = (a_file.size() + kSector - 1) & ~(kSector - 1);
        std::uint64_t previousEnd = 0;
        for (std::size_t i = 0; i < nt->sectionCount; ++i) {
            const auto section = *read<SectionHeader>(a_file, table + i * sizeof(SectionHeader));
            const auto name =
                REL::shown_text(std::string_view(section.name, std::find(section.name, std::end(section.name), '\0')));
            const std::uint64_t start = section.virtualAddress;
            // A virtual size of 0 means the raw size decides how much is mapped.
            const auto mapped = pages(section.virtualSize != 0 ? section.virtualSize : section.rawSize);
            const auto end = start + mapped;
            if (end > imageSize) {
                return fmt::format(
                    "has a section {} that reaches 0x{:X}, past the image's size of 0x{:X}", name, end, imageSize);
            }
            // Sections must follow each other in table order. previousEnd is rounded to a page, so
            // after a section at 0x1000 with size 0x1001, which ends at 0x3000, a section at
            // 0x2800 is refused and one at 0x3000 passes.
            if (start < previousEnd) {
                return fmt::format("has a section {} at 0x{:X}, inside the section before it", name, start);
            }
            previousEnd = end;
            // The data is read in whole sectors, no more of it than the section maps.
            const std::uint64_t rawStart = section.rawOffset & ~(kSector - 1);
            // The part of the offset cut off by rounding down is added to the size before rounding
            // up, so the end stays covered: 0x100 bytes at 0x410 become one sector of 0x200 at
            // 0x400.
            const auto rawSize = std::min(
                mapped, (section.rawSize + (section.rawOffset & (kSector - 1)) + kSector - 1) & ~(kSector - 1));
            // A section with offset 0 or no raw data has nothing to read from the file. The start
            // is held against the exact file size, the end against the size rounded to sectors.
            if (section.rawOffset != 0 && rawSize != 0 &&
                (section.rawOffset >= a_file.size() || rawStart + rawSize > fileEnd)) {
                return fmt::format("has a section {} whose data (0x{:X} bytes at 0x{:X}) lies past the end of the "
                                   "file (0x{:X} bytes)",
                    name, section.rawSize, section.rawOffset, a_file.size());
            }
        }
        return std::nullopt;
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
        file._optionalHeaderSize = nt->optionalHeaderSize;
        // An entry counts only when the header's directory count includes it and it lies wholly
        // within the declared optional header size. Otherwise it reads as zeros, and an export
        // address of 0 later means that there are no exports.
        const auto directory = [&](std::size_t a_index) -> DataDirectory {
            const std::size_t entry = sizeof(OptionalHeader) + a_index * sizeof(DataDirectory);
            if (a_index >= header->directoryCount || entry + sizeof(DataDirectory) > nt->optionalHeaderSize) {
                return {};
            }
            return read<DataDirectory>(a_bytes, optional + entry).value_or(DataDirectory{});
        };
        const auto exports = directory(kExportDirectory);
        file._exportRva = exports.rva;
        file._exportSize = exports.size;
        // The version API reads the resource directory from its place in a full-size optional
        // header, whatever the header's size and directory count say (zeros past the file's end).
        DataDirectory resources{};
        const std::size_t resourcesAt = optional + sizeof(OptionalHeader) + kResourceDirectory * sizeof(DataDirectory);
        if (resourcesAt < a_bytes.size()) {
            std::memcpy(
                &resources, a_bytes.data() + resourcesAt, std::min(sizeof(resources), a_bytes.size() - resourcesAt));
        }
        file._resourceRva = resources.rva;
        file._resourceSize = resources.size;

        // The section table follows the optional header at its declared size, not at the size of
        // the structure read above.
        const std::size_t first = optional + nt->optionalHeaderSize;
        for (std::size_t i = 0; i < nt->sectionCount; ++i) {
            const auto section = read<SectionHeader>(a_bytes, first + i * sizeof(SectionHeader));
            // One section header cut off by the file's end fails the whole parse, so a PEFile has
            // its full section list.
            if (!section) {
                return std::nullopt;
            }
            file._sections.push_back(
                { section->virtualAddress, section->virtualSize, section->rawSize, section->rawOffset });
            file._byAddress.push_back(i);
        }
        // Stable, so sections with the same address keep their file order; at_rva relies on this
        // to pick the first of them.
        std::stable_sort(file._byAddress.begin(), file._byAddress.end(), [&](std::size_t a, std::size_t b) {
            return file._sections[a].virtualAddress < file._sections[b].virtualAddress;
        });
        return file;
    }

    std::span<const std::uint8_t> PEFile::at_rva(std::uint32_t a_rva) const noexcept
    {
        const auto data_of = [&](const Section& a_section) -> std::optional<std::span<const std::uint8_t>> {
            const std::uint64_t start = a_section.virtualAddress;
            // Only addresses backed by raw data match, not the zero-filled rest of a larger
            // virtual size. With a section at 0x1000, raw size 0x200 and raw offset 0x400, address
            // 0x1010 gives the 0x1F0 bytes from file offset 0x410.
            if (a_rva < start || a_rva - start >= a_section.rawSize || a_section.rawOffset > _bytes.size()) {
                return std::nullopt;
            }
            const auto data = _bytes.subspan(
                a_section.rawOffset, std::min<std::size_t>(a_section.rawSize, _bytes.size() - a_section.rawOffset));
            // When the file ends before the section's data does, an address in the lost part gives
            // an empty span, not none, so the search stops at this section.
            return data.subspan(std::min<std::size_t>(a_rva - start, data.size()));
        };
        // The section starting last at or below the address, by binary search (keeps an export search
        // linear in a DLL of many sections); the others only when it misses (overlaps, a damaged image).
        const auto after = std::upper_bound(
            _byAddress.begin(), _byAddress.end(), a_rva, [&](std::uint32_t a_address, std::size_t a_index) {
                return a_address < _sections[a_index].virtualAddress;
            });
        // upper_bound gives the first section that starts above the address, so the entry before
        // it is the candidate; with no entry before it, every section starts higher.
        if (after != _byAddress.begin()) {
            // Of sections at one address, the first in the file, as the walk below finds it.
            const auto start = _sections[*(after - 1)].virtualAddress;
            const auto first =
                std::lower_bound(_byAddress.begin(), after, start, [&](std::size_t a_index, std::uint32_t a_address) {
                    return _sections[a_index].virtualAddress < a_address;
                });
            if (const auto data = data_of(_sections[*first])) {
                return *data;
            }
        }
        for (const auto& section : _sections) {
            if (const auto data = data_of(section)) {
                return *data;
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
        const auto names = at_rva(directory->names);
        // Goes through the names in table order, so it finds a name even when the table is not
        // sorted, where the binary search in loader_finds may miss it.
        for (std::uint32_t i = 0; i < directory->nameCount; ++i) {
            const auto nameRva = read<std::uint32_t>(names, i * sizeof(std::uint32_t));
            if (!nameRva) {
                return std::nullopt;
            }
            const auto text = at_rva(*nameRva);
            const auto end = std::find(text.begin(), text.end(), std::uint8_t{ 0 });
            // A name without a NUL before the end of its section's data is passed over, and the
            // search goes on.
            if (end == text.end() ||
                std::string_view(reinterpret_cast<const char*>(text.data()),
                    static_cast<std::size_t>(end - text.begin())) != a_name) {
                continue;
            }
            // The name's index selects an ordinal, and the ordinal, not the name's index, selects
            // the address: name 3 with ordinal 7 uses functions[7].
            const auto ordinal = read<std::uint16_t>(at_rva(directory->ordinals), i * sizeof(std::uint16_t));
            const auto address = ordinal
                ? read<std::uint32_t>(at_rva(directory->functions), *ordinal * sizeof(std::uint32_t))
                : std::nullopt;
            const auto object = address ? at_rva(*address) : std::span<const std::uint8_t>{};
            // at_rva gives everything up to the end of the section's data, so this size test also
            // covers an address that was not found. The first matching name decides; later ones
            // are not tried.
            if (object.size() < a_size) {
                return std::nullopt;
            }
            return object.first(a_size);
        }
        return std::nullopt;
    }

    bool PEFile::loader_finds(std::string_view a_name) const
    {
        const auto directory = read<ExportDirectory>(at_rva(_exportRva), 0);
        if (_exportRva == 0 || !directory) {
            return false;
        }
        const auto names = at_rva(directory->names);
        // As the loader does: bounds are signed 32-bit, so a count of 0xFFFFFFFF searches nothing.
        std::int32_t low = 0;
        // With no names this is -1, and the loop does not run.
        auto high = static_cast<std::int32_t>(directory->nameCount - 1);
        while (low <= high) {
            const auto middle = low + (high - low) / 2;
            const auto nameRva = read<std::uint32_t>(names, static_cast<std::size_t>(middle) * sizeof(std::uint32_t));
            const auto text = nameRva ? at_rva(*nameRva) : std::span<const std::uint8_t>{};
            const auto end = std::find(text.begin(), text.end(), std::uint8_t{ 0 });
            if (end == text.end()) {
                return false;  // a name outside the image: the loader reads what lies there
            }
            // Compares bytes as unsigned values, so upper case sorts before lower case; the table
            // must be in this same order for the halving to reach a name.
            const auto order = std::string_view(
                reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(end - text.begin()))
                                   .compare(a_name);
            if (order == 0) {
                const auto ordinal = read<std::uint16_t>(
                    at_rva(directory->ordinals), static_cast<std::size_t>(middle) * sizeof(std::uint16_t));
                const auto address = ordinal
                    ? read<std::uint32_t>(at_rva(directory->functions), *ordinal * sizeof(std::uint32_t))
                    : std::nullopt;
                // An address inside the export directory forwards to another DLL's export.
                const bool forwarded =
                    address && *address >= _exportRva && *address - std::uint64_t{ _exportRva } < _exportSize;
                // A name that is present still counts as not found when its address is 0, cannot
                // be read or is a forwarder.
                return address && *address != 0 && !forwarded;
            }
            if (order > 0) {
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return false;
    }

    std::optional<std::u16string> PEFile::product_version() const
    {
        // As the version API does: the section holding the directory, read whole (zeros up to its
        // virtual size).
        const auto holding = [&](std::uint32_t a_rva) -> const Section* {
            // Takes the first match in file order and measures by raw size, so an address in the
            // zero-filled tail belongs to no section here.
            for (const auto& section : _sections) {
                if (a_rva >= section.virtualAddress &&
                    a_rva - std::uint64_t{ section.virtualAddress } < section.rawSize) {
                    return &section;
                }
            }
            return nullptr;
        };
        const auto* section = _resourceSize != 0 ? holding(_resourceRva) : nullptr;
        // The section's raw data must be in the file in full; unlike at_rva, a shortened section
        // is refused.
        if (!section || section->rawOffset > _bytes.size() || _bytes.size() - section->rawOffset < section->rawSize) {
            return std::nullopt;
        }
        const auto raw = _bytes.subspan(section->rawOffset, section->rawSize);
        const std::uint64_t sectionSize = std::max(section->rawSize, section->virtualSize);
        const std::uint64_t rootAt = _resourceRva - section->virtualAddress;
        // Cannot wrap: holding() ensured that rootAt is below the raw size, and sectionSize is at
        // least that.
        const std::uint64_t rootSize = sectionSize - rootAt;
        const auto read_at = [&]<class T>(std::uint64_t a_offset, T& a_value) {
            // Offsets count from the resource root. The first test keeps the subtraction in the
            // second from wrapping. A value may straddle the end of the raw data, in which case
            // its remaining bytes are zeros.
            if (a_offset > rootSize || rootSize - a_offset < sizeof(T)) {
                return false;
            }
            std::array<std::uint8_t, sizeof(T)> bytes{};
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                const auto at = rootAt + a_offset + i;
                bytes[i] = at < raw.size() ? raw[at] : 0;
            }
            std::memcpy(&a_value, bytes.data(), sizeof(T));
            return true;
        };
        // Binary search over the ids, which follow the named entries.
        const auto by_id = [&](std::uint64_t a_directory, std::uint16_t a_id) -> std::optional<std::uint64_t> {
            ResourceDirectory dir{};
            if (!read_at(a_directory, dir)) {
                return std::nullopt;
            }
            const std::uint64_t entries = a_directory + sizeof(ResourceDirectory);
            const std::int64_t first = dir.namedCount;
            // Inclusive, so a directory without ids has last = first - 1 and the search ends at
            // once. With no named entries either it is -1, which the next test must skip because
            // the unsigned cast would make it huge.
            const std::int64_t last = first + dir.idCount - 1;
            // The last entry must fit between the directory header and the section's end, so the
            // reads in the loop stay in range and their result can be ignored.
            if (last >= 0 &&
                static_cast<std::uint64_t>(last) >= (rootSize - std::min(entries, rootSize)) / sizeof(ResourceEntry)) {
                return std::nullopt;
            }
            for (std::int64_t low = first, high = last; low <= high;) {
                const auto middle = (low + high) / 2;
                ResourceEntry entry{};
                (void)read_at(entries + static_cast<std::uint64_t>(middle) * sizeof(ResourceEntry), entry);
                // Only the low 16 bits of the entry's name field are compared.
                const auto id = static_cast<std::uint16_t>(entry.name);
                if (id == a_id) {
                    const std::uint64_t offset = entry.target & ~kResourceSubdirectory;
                    // The target must leave room for a directory header. The subtraction cannot
                    // wrap, because reading dir above already showed that rootSize is at least
                    // that large.
                    return offset > rootSize - sizeof(ResourceDirectory) ? std::nullopt : std::optional(offset);
                }
                if (id > a_id) {
                    high = middle - 1;
                } else {
                    low = middle + 1;
                }
            }
            return std::nullopt;
        };
        // The tree has three levels, type, name and language, and each target is an offset from
        // the root, which is why the first search starts at 0.
        const auto type = by_id(0, kVersionResourceType);
        const auto name = type ? by_id(*type, kVersionResourceName) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        // US English, else the directory's first entry.
        auto language = by_id(*name, kEnglishUs);
        if (ResourceEntry first{}; !language && read_at(*name + sizeof(ResourceDirectory), first)) {
            language = first.target & ~kResourceSubdirectory;
        }
        ResourceData leaf{};
        if (!language || !read_at(*language, leaf)) {
            return std::nullopt;
        }
        // The leaf holds an image address, not an offset from the root, so its section is looked
        // up anew and may differ from the directory's.
        const auto* dataSection = holding(leaf.rva);
        if (!dataSection) {
            return std::nullopt;
        }

        const auto bufferSize = static_cast<std::uint32_t>((leaf.size - kFixedInfoSize) * 4u);
        // The buffer can be smaller than the resource: a size of 60 gives (60 - 52) * 4 = 32, so
        // only 32 bytes are read. A size of 52 gives a buffer of 0 and is refused below.
        const auto count = std::min<std::uint32_t>(leaf.size, bufferSize);
        if (bufferSize == 0 || count > kLongestRead) {
            return std::nullopt;
        }
        const std::uint64_t fileAt = std::uint64_t{ leaf.rva } - dataSection->virtualAddress + dataSection->rawOffset;
        // Clamped to the file's end; bytes missing there are read as zeros through VersionBuffer.
        const auto data = _bytes.subspan(std::min<std::size_t>(fileAt, _bytes.size()));
        const VersionBuffer buffer(data.first(std::min<std::size_t>(data.size(), count)), bufferSize);

        // Byte 4 is the low byte of the root's type field. A type of 0 or 1 passes, while 0x56,
        // the letter V of a key starting there, is refused.
        if (const auto rootType = buffer.byte(4); !rootType || *rootType >= kSixteenBitType) {
            return std::nullopt;
        }
        auto block = read_block(buffer, 0);
        // Each round goes one level down, and a missing level carries none through to the check
        // after the loop. The root's own key is not compared, and a string table under any other
        // key is not used.
        for (const std::string_view key : { "StringFileInfo", "040904B0", "ProductVersion" }) {
            block = block ? child(buffer, *block, key) : std::nullopt;
        }
        if (!block) {
            return std::nullopt;
        }
        // As the plugin reads it: up to the first NUL, at most the value length.
        std::u16string text;
        // The value length is taken as a count of characters whatever the block's type. A length
        // of 6 over "1.2.0" and its NUL gives five characters, and a length of 0 gives an empty
        // text, which is not the same as none.
        for (std::uint64_t i = 0; i < block->valueLength; ++i) {
            const auto c = buffer.u16(block->value + 2 * i);
            // If the buffer ends before the NUL or the value length is reached, the result is
            // none, not the part read so far.
            if (!c) {
                return std::nullopt;
            }
            if (*c == 0) {
                break;
            }
            text.push_back(static_cast<char16_t>(*c));
        }
        return text;
    }
}
