/*
 * Tests the reading of PE headers and of version numbers without a real module. The image() helper
 * writes a header block byte by byte, read_layout turns it into a size and a list of sections, and
 * read_segments sorts those into named slots at a given base. Blocks cut short or with a wild
 * header offset go the same way and must yield absent sections, not reads past the end. The rest
 * covers product version texts, good and bad, and the packed 32-bit version.
 */
#include "REL/PEImage.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using REL::Segment;

    // Section characteristics bits as the PE format defines them. The slot for .text depends on
    // execute and write; several rows leave out kCode and still match.
    constexpr std::uint32_t kRead = 0x40000000;
    constexpr std::uint32_t kExecute = 0x20000000;
    constexpr std::uint32_t kWrite = 0x80000000;
    constexpr std::uint32_t kCode = 0x00000020;
    constexpr std::uintptr_t kBase = 0x140000000;
    constexpr std::uint32_t kImageSize = 0xC000;  // SizeOfImage of every image() that has room for it

    // Address comes before size here, while a PE section header stores the size first. image()
    // swaps them when it writes, so rows must keep the order of this struct.
    struct Section
    {
        const char* name;  // up to 8 characters, copied without a terminator when it has 8
        std::uint32_t virtual_address;
        std::uint32_t virtual_size;
        std::uint32_t characteristics;
    };

    // A PE header block: DOS header with e_lfanew, "PE\0\0", file header, an optional header of
    // a_optional_size bytes and the section table, padded with a_slack bytes.
    std::vector<std::byte> image(std::initializer_list<Section> a_sections, std::uint16_t a_optional_size = 0xF0,
        std::uint32_t a_nt = 0x80, std::size_t a_slack = 0)
    {
        // 0x18 is the four-byte signature plus the 20-byte file header. With the defaults the
        // table starts at 0x80 + 0x18 + 0xF0 = 0x188.
        const std::size_t table = a_nt + 0x18 + a_optional_size;
        // Zero-filled, so fields that are not written read as 0 and short names are padded with
        // zeros. A section header takes 40 bytes, and without slack the block ends with the last
        // one, which the tests that cut a byte rely on.
        std::vector<std::byte> bytes(table + 40 * a_sections.size() + a_slack);
        // Writes the low a_width bytes of a value, lowest first, as PE fields are stored. It does
        // no bounds check, so a_nt must be at least 0x40 to keep the NT headers clear of e_lfanew
        // at 0x3C.
        auto put = [&](std::size_t a_at, std::uint64_t a_value, std::size_t a_width) {
            for (std::size_t i = 0; i < a_width; ++i) {
                bytes[a_at + i] = static_cast<std::byte>(a_value >> (8 * i));
            }
        };
        put(0, 0x5A4D, 2);
        put(0x3C, a_nt, 4);
        put(a_nt, 0x00004550, 4);
        put(a_nt + 4, 0x8664, 2);
        put(a_nt + 6, a_sections.size(), 2);
        put(a_nt + 0x14, a_optional_size, 2);
        // SizeOfImage takes bytes 0x38 to 0x3B of the optional header. In a shorter one the write
        // would run into the section table that follows.
        if (a_optional_size >= 0x3C) {
            put(a_nt + 0x18 + 0x38, kImageSize, 4);
        }
        std::size_t at = table;
        for (const auto& s : a_sections) {
            // Cuts longer names to the eight-byte field: .longname is stored as .longnam.
            std::memcpy(&bytes[at], s.name, std::min<std::size_t>(std::strlen(s.name), 8));
            put(at + 8, s.virtual_size, 4);
            put(at + 12, s.virtual_address, 4);
            put(at + 36, s.characteristics, 4);
            at += 40;
        }
        return bytes;
    }

    // The address is absolute, base included, unlike the image offsets in Section.
    struct Slot
    {
        Segment::Name slot;
        std::uintptr_t address;  // 0: the slot stays all zero
        std::size_t size;
    };

    struct ImageCase : table_cases::Case
    {
        std::vector<std::byte> bytes;
        std::vector<Slot> expected;  // slots not listed stay all zero
    };

    // The bytes are only parsed, never mapped: a slot's address is kBase plus the virtual address
    // from the header, so nothing may be read through it.
    REL::detail::Segments segments_of(std::span<const std::byte> a_image)
    {
        return REL::detail::read_segments(REL::detail::read_layout(a_image), kBase);
    }

    using SectionSlots = testing::TestWithParam<ImageCase>;

    TEST_P(SectionSlots, FillsTheMatchingSlotsOnly)
    {
        const auto& c = GetParam();
        const auto segments = segments_of(c.bytes);
        // Goes through every slot, not just the listed ones, so a section that also landed in a
        // wrong slot fails the case.
        for (std::size_t slot = 0; slot < Segment::total; ++slot) {
            Slot want{ static_cast<Segment::Name>(slot), 0, 0 };
            for (const auto& e : c.expected) {
                if (e.slot == slot) {
                    want = e;
                }
            }
            const auto& got = segments[slot];
            EXPECT_EQ(got.address(), want.address) << "slot " << slot;
            EXPECT_EQ(got.size(), want.size) << "slot " << slot;
            // An empty slot has offset 0. Subtracting the base from its zero address would wrap
            // round to a huge number.
            EXPECT_EQ(got.offset(), want.address == 0 ? 0 : want.address - kBase) << "slot " << slot;
        }
    }

    const Section kText{ ".text", 0x1000, 0x5000, kCode | kExecute | kRead };

    // Rows pin down how a slot is chosen. The name must begin with the slot's name; .text also
    // needs a right: execute leads to textx even when write is set, write alone to textw. Only the
    // first eight headers count, and among those the last match wins, so .text2 at 0x9000 replaces
    // .text at 0x1000. The last row gives 0x140000000 + 0xFFFFF000 = 0x23FFFF000, which needs
    // 64-bit addition.
    INSTANTIATE_TEST_SUITE_P(Table, SectionSlots,
        ::testing::Values(
            ImageCase{ "an ordinary image fills every named slot",
                image({ kText, { ".rdata", 0x6000, 0x800, kRead }, { ".data", 0x7000, 0x400, kRead | kWrite },
                    { ".pdata", 0x8000, 0x200, kRead }, { ".idata", 0x9000, 0x100, kRead | kWrite },
                    { ".tls", 0xA000, 0x10, kRead | kWrite }, { ".gfids", 0xB000, 0x20, kRead } }),
                { { Segment::textx, kBase + 0x1000, 0x5000 }, { Segment::rdata, kBase + 0x6000, 0x800 },
                    { Segment::data, kBase + 0x7000, 0x400 }, { Segment::pdata, kBase + 0x8000, 0x200 },
                    { Segment::idata, kBase + 0x9000, 0x100 }, { Segment::tls, kBase + 0xA000, 0x10 },
                    { Segment::gfids, kBase + 0xB000, 0x20 } } },
            ImageCase{ "a writable, not executable .text lands in slot 6",
                image({ { ".text", 0x1000, 0x300, kRead | kWrite } }), { { Segment::textw, kBase + 0x1000, 0x300 } } },
            ImageCase{ "an executable and writable .text lands in slot 0 only",
                image({ { ".text", 0x1000, 0x300, kExecute | kWrite } }),
                { { Segment::textx, kBase + 0x1000, 0x300 } } },
            ImageCase{ "a .text with neither right fills no slot", image({ { ".text", 0x1000, 0x300, kRead } }), {} },
            ImageCase{ "a name that only begins with .text matches over five bytes",
                image({ { ".textbss", 0x2000, 0x40, kExecute | kWrite } }),
                { { Segment::textx, kBase + 0x2000, 0x40 } } },
            ImageCase{ "a shorter name is not a prefix match",
                image({ { ".tex", 0x2000, 0x40, kExecute }, { ".dat", 0x3000, 0x40, kRead } }), {} },
            ImageCase{ "names are compared case by case", image({ { ".TEXT", 0x2000, 0x40, kExecute } }), {} },
            ImageCase{ "a later match overwrites an earlier one",
                image({ kText, { ".data", 0x7000, 0x400, kRead }, { ".text2", 0x9000, 0x80, kExecute } }),
                { { Segment::textx, kBase + 0x9000, 0x80 }, { Segment::data, kBase + 0x7000, 0x400 } } },
            ImageCase{ "the code section as the ninth header is not examined",
                image({ { ".a", 0, 0, 0 }, { ".b", 0, 0, 0 }, { ".c", 0, 0, 0 }, { ".d", 0, 0, 0 }, { ".e", 0, 0, 0 },
                    { ".f", 0, 0, 0 }, { ".g", 0, 0, 0 }, { ".data", 0x7000, 0x400, kRead }, kText }),
                { { Segment::data, kBase + 0x7000, 0x400 } } },
            ImageCase{ "the code section as the eighth header is examined",
                image({ { ".a", 0, 0, 0 }, { ".b", 0, 0, 0 }, { ".c", 0, 0, 0 }, { ".d", 0, 0, 0 }, { ".e", 0, 0, 0 },
                    { ".f", 0, 0, 0 }, { ".g", 0, 0, 0 }, kText }),
                { { Segment::textx, kBase + 0x1000, 0x5000 } } },
            ImageCase{ "the table follows an optional header of any size", image({ kText }, 0x70, 0x40),
                { { Segment::textx, kBase + 0x1000, 0x5000 } } },
            ImageCase{ "the virtual address and size are taken whole",
                image({ { ".text", 0xFFFFF000, 0xFFFFFFFF, kExecute } }),
                { { Segment::textx, kBase + 0xFFFFF000, 0xFFFFFFFF } } }),
        table_cases::Named());

    TEST(SectionSlots, HeadersBeyondTheGivenBytesCountAsAbsent)
    {
        // The section to be lost stands last. Its characteristics are the final four bytes, so one
        // missing byte makes the header incomplete and it is dropped whole, while .data before it
        // stays.
        auto bytes = image({ { ".data", 0x7000, 0x400, kRead }, kText });
        bytes.resize(bytes.size() - 1);  // the second header lacks its last byte
        const auto segments = segments_of(bytes);
        EXPECT_EQ(segments[Segment::data].address(), kBase + 0x7000);
        EXPECT_EQ(segments[Segment::textx].address(), 0u);

        // Cut inside e_lfanew, the section count, the optional header size.
        for (const std::size_t cut :
            { std::size_t{ 0 }, std::size_t{ 0x3F }, std::size_t{ 0x87 }, std::size_t{ 0x95 } }) {
            // With the NT headers at 0x80 the count is at 0x86 and the optional header size at
            // 0x94, two bytes each. The cuts at 0x3F, 0x87 and 0x95 therefore leave out just the
            // last byte of each field.
            const auto whole = image({ kText });
            const auto segments_cut = segments_of(std::span(whole).first(cut));
            EXPECT_EQ(segments_cut[Segment::textx].address(), 0u) << "cut at " << cut;
        }
        // The bytes are complete here and only the offset is wrong. In 32 bits 0xFFFFFFF0 + 0x18
        // would wrap to 8, back inside the block, so the bounds check has to be done in a wider
        // type or without that sum.
        auto far_nt = image({ kText });
        for (std::size_t i = 0; i < 4; ++i) {
            far_nt[0x3C + i] = static_cast<std::byte>(0xFFFFFFF0u >> (8 * i));  // the NT headers far past the bytes
        }
        EXPECT_EQ(segments_of(far_nt)[Segment::textx].address(), 0u);
    }

    // read_layout keeps the whole table; the limit of eight belongs to read_segments. The tenth
    // header is checked to show this.
    TEST(ImageLayout, SizeAndEverySectionHeaderInOrder)
    {
        // Ten headers: the table goes past the eight the slots look at.
        const auto layout = REL::detail::read_layout(image({ { ".a", 0x1000, 0x10, 0 }, { ".b", 0x2000, 0x20, kRead },
            { ".c", 0, 0, 0 }, { ".d", 0, 0, 0 }, { ".e", 0, 0, 0 }, { ".f", 0, 0, 0 }, { ".g", 0, 0, 0 },
            { ".h", 0, 0, 0 }, { ".longname", 0x9000, 0x90, kExecute }, kText }));
        EXPECT_EQ(layout.size, kImageSize);
        ASSERT_EQ(layout.sections.size(), 10u);
        // Built with an explicit length because the name field has no terminator when all eight
        // bytes are used.
        EXPECT_EQ(std::string(layout.sections[1].name.data(), 2), ".b");
        EXPECT_EQ(layout.sections[1].virtualAddress, 0x2000u);
        EXPECT_EQ(layout.sections[1].virtualSize, 0x20u);
        EXPECT_EQ(layout.sections[1].characteristics, kRead);
        EXPECT_EQ(std::string(layout.sections[8].name.data(), 8), ".longnam");  // the 8-byte field, no terminator
        EXPECT_EQ(layout.sections[9].characteristics, kCode | kExecute | kRead);
    }

    TEST(ImageLayout, ShortOptionalHeaderHasNoSizeAndACutTableEndsEarly)
    {
        // 0x3B bytes of optional header end one byte before SizeOfImage does.
        EXPECT_EQ(REL::detail::read_layout(image({ kText }, 0x3B)).size, 0u);
        // Exactly enough room: the field starts at 0x38 and its four bytes end at 0x3C.
        EXPECT_EQ(REL::detail::read_layout(image({ kText }, 0x3C)).size, kImageSize);

        auto bytes = image({ kText, { ".data", 0x7000, 0x400, kRead } });
        bytes.resize(bytes.size() - 1);
        const auto layout = REL::detail::read_layout(bytes);
        EXPECT_EQ(layout.size, kImageSize);
        // The file header still announces two sections, but only complete headers are returned.
        // The size is unaffected, as it lies before the table.
        EXPECT_EQ(layout.sections.size(), 1u);
        EXPECT_TRUE(REL::detail::read_layout({}).sections.empty());
    }

    struct VersionCase : table_cases::Case
    {
        const wchar_t* text;
        REL::Version version;
    };

    using ProductVersion = testing::TestWithParam<VersionCase>;

    // Pieces that the text does not give are 0, so 1.2.3 equals 1.2.3.0.
    TEST_P(ProductVersion, ReadsUpToFourPieces)
    {
        const auto parsed = REL::detail::parse_product_version(GetParam().text);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.version.string(), GetParam().version.string());
    }

    // A piece is read as an int and then cut to its low 16 bits. Thus 2147483647 (0x7FFFFFFF) and
    // -1 both become 0xFFFF, and -2147483648 (0x80000000) becomes 0. Blanks and a sign may stand
    // before the digits, and whatever follows the digits within a piece is ignored.
    INSTANTIATE_TEST_SUITE_P(Table, ProductVersion,
        ::testing::Values(VersionCase{ "a release", L"1.8.86.0", { 1, 8, 86, 0 } },
            VersionCase{ "the supported one", L"1.14.70.0", { 1, 14, 70, 0 } },
            VersionCase{ "three pieces", L"1.2.3", { 1, 2, 3, 0 } },
            VersionCase{ "five pieces", L"1.2.3.4.5", { 1, 2, 3, 4 } },
            VersionCase{ "a letter after the fourth", L"1.2.3.4.x",
                { 1, 2, 3, 4 } },                                        // pieces after the fourth are not looked at
            VersionCase{ "above 16 bits", L"65539.1", { 3, 1, 0, 0 } },  // 2^16 + 3: the low 16 bits
            VersionCase{ "the largest int", L"2147483647", { 0xFFFF, 0, 0, 0 } },
            VersionCase{ "negative pieces", L"-1.-2147483648", { 0xFFFF, 0, 0, 0 } },
            VersionCase{ "blanks, plus and leading zeros", L" 1.\t2.+3.004", { 1, 2, 3, 4 } },
            VersionCase{ "letters after the digits", L"1 beta.2rc.3",
                { 1, 2, 3, 0 } },                                        // digits up to the first other character
            VersionCase{ "a dot at the end", L"1.2.", { 1, 2, 0, 0 } },  // the text ends after the last dot
            VersionCase{ "empty", L"", { 0, 0, 0, 0 } }),
        table_cases::Named());

    // The record's packed form, both ways: 8, 8, 12 and 4 bits.
    TEST(PackedVersion, PacksAndUnpacksTheRecordsVersions)
    {
        const std::pair<REL::Version, std::uint32_t> cases[] = {
            { { 3, 0, 0, 0 }, 0x03000000 },
            { { 1, 14, 70, 0 }, 0x010E0460 },
            { { 1, 14, 74, 0 }, 0x010E04A0 },
            { { 0, 2, 13, 0 }, 0x000200D0 },
            { { 255, 255, 4095, 15 }, 0xFFFFFFFF },
        };
        for (const auto& [version, packed] : cases) {
            EXPECT_EQ(version.pack(), packed) << version.string();
            EXPECT_EQ(REL::Version::unpack(packed), version) << version.string();
        }
    }

    // The text is wide but the error is narrow, so the message has to convert what it quotes.
    struct BadVersionCase : table_cases::Case
    {
        const wchar_t* text;
        const char* error;
    };

    using BadProductVersion = testing::TestWithParam<BadVersionCase>;

    // The message quotes the failing piece and then the whole text, so both must match to the
    // letter.
    TEST_P(BadProductVersion, NamesThePieceAndTheText)
    {
        const auto parsed = REL::detail::parse_product_version(GetParam().text);
        EXPECT_EQ(parsed.error, GetParam().error);
    }

    // A piece needs at least one digit after its optional blanks and sign, so a blank between
    // minus and digit fails. Too large is told apart from not a number, even for twenty-three
    // digits, which no 64-bit integer holds. Values just past either int limit are refused, not
    // cut to 16 bits. A character outside ASCII is quoted as a question mark.
    INSTANTIATE_TEST_SUITE_P(Table, BadProductVersion,
        ::testing::Values(BadVersionCase{ "a letter", L"1.x.3", "piece \"x\" of \"1.x.3\" is not a number" },
            BadVersionCase{ "an empty piece", L"1..3", "piece \"\" of \"1..3\" is not a number" },
            BadVersionCase{ "only a dot", L".", "piece \"\" of \".\" is not a number" },
            BadVersionCase{ "a blank after the minus", L"1.- 2", "piece \"- 2\" of \"1.- 2\" is not a number" },
            BadVersionCase{ "only a plus", L"1.+", "piece \"+\" of \"1.+\" is not a number" },
            BadVersionCase{
                "above the largest int", L"2147483648", "piece \"2147483648\" of \"2147483648\" is out of range" },
            BadVersionCase{ "below the smallest int", L"1.-2147483649",
                "piece \"-2147483649\" of \"1.-2147483649\" is out of range" },
            BadVersionCase{ "twenty-three digits", L"1.99999999999999999999999",
                "piece \"99999999999999999999999\" of \"1.99999999999999999999999\" is out of range" },
            BadVersionCase{ "a non-ASCII letter", L"1.\u00e9", "piece \"?\" of \"1.?\" is not a number" }),
        table_cases::Named());
}
