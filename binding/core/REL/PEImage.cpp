/*
 * Extracts the section layout of a PE image and parses the text of a product version. read_layout
 * is the step that touches the image's bytes; read_segments and file_offset work only on the
 * layout it returns, the first giving addresses in a loaded module and the second positions in the
 * file. parse_product_version is independent of these and reports a bad piece through the result's
 * error text. The remaining functions word messages or reduce wide text to ASCII for them.
 */
#include "REL/PEImage.h"

#include "REL/PEFormat.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

#include <fmt/format.h>

namespace REL::detail
{
    namespace
    {
        using namespace REL::pe;

        // A section fits a slot when its name starts with name and it has all the bits of
        // required. Two slots share ".text", and only these bits tell them apart.
        struct SlotRule
        {
            std::string_view name;
            std::uint32_t required;
        };

        // In slot order (Segment::Name).
        constexpr std::array<SlotRule, Segment::total> kSlotRules{ {
            { ".text", kSectionExecute },
            { ".idata", 0 },
            { ".rdata", 0 },
            { ".data", 0 },
            { ".pdata", 0 },
            { ".tls", 0 },
            { ".text", kSectionWrite },
            { ".gfids", 0 },
        } };

        // The module descriptor's slots look at the first eight section headers only.
        constexpr std::size_t kMaxSlotSections = 8;

        bool name_matches(const std::array<char, 8>& a_field, std::string_view a_name) noexcept
        {
            // Compares only as many characters as a_name has, so ".data" also matches a field
            // holding ".data1". a_name must not exceed the field's 8 characters.
            return std::equal(a_name.begin(), a_name.end(), a_field.begin());
        }

        bool is_blank(wchar_t a_ch) noexcept { return a_ch == L' ' || (a_ch >= L'\t' && a_ch <= L'\r'); }

        enum class Conversion
        {
            ok,
            not_a_number,
            out_of_range
        };

        // The decimal number at the start of a_piece, read as the standard string-to-int
        // conversion reads it.
        Conversion to_int(std::wstring_view a_piece, int& a_value) noexcept
        {
            // Leading blanks and one sign are skipped, and whatever follows the digits is ignored:
            // " 12-beta" gives 12, "beta" is not a number. a_value is written only when the result
            // is ok.
            std::size_t pos = 0;
            while (pos < a_piece.size() && is_blank(a_piece[pos])) {
                ++pos;
            }
            bool negative = false;
            if (pos < a_piece.size() && (a_piece[pos] == L'+' || a_piece[pos] == L'-')) {
                negative = a_piece[pos] == L'-';
                ++pos;
            }
            const std::size_t digits = pos;
            // The cap of limit + 1 keeps the product within 64 bits however many digits follow,
            // while still marking the number as too large.
            constexpr std::int64_t limit = std::int64_t{ std::numeric_limits<int>::max() } + 1;  // |INT_MIN|
            std::int64_t magnitude = 0;
            while (pos < a_piece.size() && a_piece[pos] >= L'0' && a_piece[pos] <= L'9') {
                magnitude = std::min(magnitude * 10 + (a_piece[pos] - L'0'), limit + 1);  // saturates past the range
                ++pos;
            }
            if (pos == digits) {
                return Conversion::not_a_number;
            }
            // The negative side reaches one further: 2147483648 is accepted after a minus sign and
            // refused without one.
            if (magnitude > (negative ? limit : limit - 1)) {
                return Conversion::out_of_range;
            }
            a_value = static_cast<int>(negative ? -magnitude : magnitude);
            return Conversion::ok;
        }
    }

    ImageLayout read_layout(std::span<const std::byte> a_image)
    {
        ImageLayout layout;
        const auto dos = read_le<DosHeader>(a_image, 0);
        const auto nt = dos ? read_le<NtHeaders>(a_image, dos->ntHeaders) : std::nullopt;
        // Without both headers the layout comes back empty, which callers see as an image with no
        // sections.
        if (!nt) {
            return layout;
        }
        const std::size_t optional = std::size_t{ dos->ntHeaders } + sizeof(NtHeaders);
        constexpr std::size_t kSizeOfImageEnd =
            offsetof(OptionalHeader, sizeOfImage) + sizeof(OptionalHeader::sizeOfImage);
        // The file states its own optional header size, so sizeOfImage is read only when that size
        // covers the field.
        if (nt->optionalHeaderSize >= kSizeOfImageEnd) {
            layout.size = read_le<std::uint32_t>(a_image, optional + offsetof(OptionalHeader, sizeOfImage)).value_or(0);
        }
        // The section table starts after the stated optional header size, not after
        // sizeof(OptionalHeader), because that size differs between kinds of image.
        const std::size_t table = optional + nt->optionalHeaderSize;
        for (std::size_t i = 0; i < nt->sectionCount; ++i) {
            const auto header = read_le<SectionHeader>(a_image, table + i * sizeof(SectionHeader));
            // A table that runs past the end of the image keeps the sections read so far.
            if (!header) {
                break;
            }
            ImageSection section;
            std::copy(std::begin(header->name), std::end(header->name), section.name.begin());
            section.virtualSize = header->virtualSize;
            section.virtualAddress = header->virtualAddress;
            section.characteristics = header->characteristics;
            section.rawOffset = header->rawOffset;
            section.rawSize = header->rawSize;
            layout.sections.push_back(section);
        }
        return layout;
    }

    Segments read_segments(const ImageLayout& a_layout, std::uintptr_t a_base) noexcept
    {
        Segments segments{};
        const std::size_t examined = std::min(a_layout.sections.size(), kMaxSlotSections);
        for (std::size_t i = 0; i < examined; ++i) {
            const auto& section = a_layout.sections[i];
            for (std::size_t slot = 0; slot < kSlotRules.size(); ++slot) {
                const auto& rule = kSlotRules[slot];
                if (name_matches(section.name, rule.name) &&
                    (section.characteristics & rule.required) == rule.required) {
                    // A later section that fits the same slot replaces an earlier one. Slots that
                    // no section fits stay value-initialized.
                    segments[slot] = Segment{ a_base, a_base + section.virtualAddress, section.virtualSize };
                    // One section fills at most one slot: a ".text" that is both executable and
                    // writable goes to the first.
                    break;
                }
            }
        }
        return segments;
    }

    std::optional<std::uint64_t> file_offset(
        const ImageLayout& a_layout, std::uint64_t a_rva, std::uint64_t a_length) noexcept
    {
        for (const auto& section : a_layout.sections) {
            // Bytes past rawSize exist only in memory, and bytes past virtualSize are only padding
            // in the file, so the smaller size bounds what both have.
            const std::uint64_t held = std::min(section.virtualSize, section.rawSize);
            // The tests are ordered so that no subtraction wraps, and a_rva + a_length, which
            // could overflow, is never formed. For a section at 0x1000 with raw offset 0x400 and
            // 0x1600 bytes held, rva 0x1200 with length 0x10 gives 0x600.
            if (a_rva >= section.virtualAddress && a_rva - section.virtualAddress <= held &&
                held - (a_rva - section.virtualAddress) >= a_length) {
                return std::uint64_t{ section.rawOffset } + (a_rva - section.virtualAddress);
            }
        }
        return std::nullopt;
    }

    ParsedVersion parse_product_version(std::wstring_view a_text)
    {
        ParsedVersion result;
        // Pieces the text does not have stay 0, so "1.2" becomes 1.2.0.0. Text after the fourth
        // piece is not looked at.
        std::array<Version::value_type, 4> numbers{};
        std::size_t pos = 0;
        for (auto& number : numbers) {
            // Also ends the loop after a trailing dot, as in "1.2."; an empty piece in the middle,
            // as in "1..2", is reported as not a number.
            if (pos >= a_text.size()) {
                break;  // the text has ended: no further piece
            }
            const auto dot = a_text.find(L'.', pos);
            const auto piece = a_text.substr(pos, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - pos);
            pos = dot == std::wstring_view::npos ? a_text.size() : dot + 1;

            int value = 0;
            const auto conversion = to_int(piece, value);
            if (conversion != Conversion::ok) {
                result.error = fmt::format("piece \"{}\" of \"{}\" is {}", ascii_text(piece), ascii_text(a_text),
                    conversion == Conversion::not_a_number ? "not a number" : "out of range");
                return result;
            }
            // Keeps the low 16 bits instead of refusing larger numbers: 65537 becomes 1 and -1
            // becomes 65535.
            number = static_cast<Version::value_type>(static_cast<unsigned>(value) & 0xFFFF);
        }
        result.version = Version{ numbers[0], numbers[1], numbers[2], numbers[3] };
        return result;
    }

    std::string no_version_resource_text(std::string_view a_path)
    {
        return fmt::format(
            "failed to read the game's product version: \"{}\" has no readable version resource", a_path);
    }

    std::string bad_product_version_text(std::string_view a_why)
    {
        return fmt::format("failed to read the game's product version: {}", a_why);
    }

    std::string ascii_text(std::wstring_view a_text)
    {
        std::string out;
        out.reserve(a_text.size());
        for (const wchar_t ch : a_text) {
            // Every wide unit becomes exactly one character, so a character stored as a surrogate
            // pair shows as two question marks. ASCII control characters pass unchanged.
            out.push_back(static_cast<std::uint32_t>(ch) < 0x80 ? static_cast<char>(ch) : '?');
        }
        return out;
    }
}
