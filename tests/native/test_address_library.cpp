// The address-library file: header, packed entries, sorting, lookup, encoder, names and texts.

#include "REL/Codec.h"
#include "REL/Encoder.h"
#include "REL/LibraryName.h"
#include "REL/BoundedRead.h"
#include "REL/LibraryText.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace REL;
using namespace REL::database;

namespace
{
    using bytes_t = std::vector<std::uint8_t>;

    // Appends the lowest byte first, the byte order of the file's fields: 0x12345678 becomes 78 56
    // 34 12.
    void put32(bytes_t& a_out, std::uint32_t a_value)
    {
        for (int i = 0; i < 4; ++i) {
            a_out.push_back(static_cast<std::uint8_t>(a_value >> (8 * i)));
        }
    }

    // A file built field by field, so that any field can be wrong.
    struct file_desc
    {
        // The defaults make a header that matches Version(1, 2, 3, 4), so a test changes only the
        // field it is about. The count of 0 must be raised before the file can decode.
        std::uint32_t format = 2;
        std::uint32_t version[4] = { 1, 2, 3, 4 };
        std::string name = "test";
        std::uint32_t pointerSize = 8;
        // Written as it stands and not derived from entries, so a test can claim more or fewer
        // rows than the bytes hold.
        std::uint32_t count = 0;
        bytes_t entries;

        [[nodiscard]] bytes_t bytes() const
        {
            // The fixed fields take 32 bytes: 4 for the format, 16 for the version, 4 for the name
            // length, 4 for the pointer size and 4 for the count. The name lies between its length
            // and the pointer size, so "test" gives a header of 36 bytes.
            bytes_t out;
            put32(out, format);
            for (const auto part : version) {
                put32(out, part);
            }
            put32(out, static_cast<std::uint32_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            put32(out, pointerSize);
            put32(out, count);
            out.insert(out.end(), entries.begin(), entries.end());
            return out;
        }
    };

    struct decoded_t
    {
        status_t error;
        std::vector<entry_t> rows;
    };

    // Decodes the entries of a file as the loader does.
    decoded_t decode(const bytes_t& a_file, const Version* a_expected = nullptr)
    {
        auto opened = open(a_file, a_expected);
        // The rows below are sized from the header's count, so a header that was refused must
        // return before that count is used.
        if (opened.error != status_t::none) {
            return { opened.error, {} };
        }
        std::vector<entry_t> rows(opened.header.addressCount);
        // The qualified name selects the library's decoder rather than this helper. A failure here
        // still returns the rows, so a test has to look at the error first.
        const auto error = REL::database::decode(opened.entries, opened.header.pointerSize, rows);
        return { error, rows };
    }

    // The entry that sets identifier and offset outright: code 0 for both.
    bytes_t absolute(std::uint64_t a_id, std::uint64_t a_offset)
    {
        // The entry takes 17 bytes: the type, eight for the identifier and eight for the offset,
        // lowest byte first. In absolute(1, 0x40) the second byte is 01 and the tenth is 40.
        bytes_t out{ 0x00 };
        for (int i = 0; i < 8; ++i) {
            out.push_back(static_cast<std::uint8_t>(a_id >> (8 * i)));
        }
        for (int i = 0; i < 8; ++i) {
            out.push_back(static_cast<std::uint8_t>(a_offset >> (8 * i)));
        }
        return out;
    }

    // The left side is taken by value, so it can be extended and returned without changing the
    // caller's bytes. This lets kWorkedExample or a braced list be passed directly.
    bytes_t concat(bytes_t a_lhs, const bytes_t& a_rhs)
    {
        a_lhs.insert(a_lhs.end(), a_rhs.begin(), a_rhs.end());
        return a_lhs;
    }

    // The low bits of a type byte choose how the identifier is read and the high bits how the
    // offset is. 0x91 adds 1 to the identifier and takes the offset in units of 8: 0x1000 / 8 + 1
    // = 0x201, times 8 = 0x1008. 0x42 adds the byte 3 to the identifier and the word 0x0120 to the
    // offset. 0x36 sets the identifier to the word 0x0032, which is 50, and takes the byte 0x10
    // from 0x1128.
    const bytes_t kWorkedExample = {
        0x00, 0x64, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0, 0, 0, 0, 0,  // 100, 0x1000
        0x91,                                                           // 101, 0x1008
        0x42, 0x03, 0x20, 0x01,                                         // 104, 0x1128
        0x36, 0x32, 0x00, 0x10,                                         // 50, 0x1118
    };
}

namespace REL::database
{
    // GoogleTest finds this by the argument's namespace, so it has to stand beside entry_t's own.
    // The stream is put back to decimal because GoogleTest goes on writing to it.
    void PrintTo(const entry_t& a_row, std::ostream* a_os)
    {
        *a_os << "(" << a_row.id << ", 0x" << std::hex << a_row.offset << std::dec << ")";
    }
}

TEST(AddressLibraryDecode, WorkedExampleDecodesAndSorts)
{
    file_desc file;
    file.count = 4;
    file.entries = kWorkedExample;

    // The file holds the identifiers in the order 100, 101, 104, 50, so equality with the
    // ascending table also shows that each offset moved together with its identifier.
    const auto [error, rows] = decode(file.bytes());
    ASSERT_EQ(error, status_t::none);
    const std::vector<entry_t> expected{ { 50, 0x1118 }, { 100, 0x1000 }, { 101, 0x1008 }, { 104, 0x1128 } };
    EXPECT_EQ(rows, expected);
}

TEST(AddressLibraryDecode, RowsComeOutInFileOrderBeforeSorting)
{
    file_desc file;
    file.count = 4;
    file.entries = kWorkedExample;
    const auto bytes = file.bytes();
    auto opened = open(bytes, nullptr);
    std::vector<entry_t> rows(4);
    // Calling unpack directly shows the rows as decoded, without the sorted order that decode
    // gives. The step from 104 down to 50 is what makes ascending false.
    const auto [status, ascending] = unpack(opened.entries, 8, rows);
    ASSERT_EQ(status, status_t::none);
    EXPECT_FALSE(ascending);
    const std::vector<entry_t> expected{ { 100, 0x1000 }, { 101, 0x1008 }, { 104, 0x1128 }, { 50, 0x1118 } };
    EXPECT_EQ(rows, expected);
    // The four entries take 17 + 1 + 4 + 4 = 26 bytes, and all of them must be used up.
    EXPECT_EQ(opened.entries.remaining(), 0u);
}

// One entry decoded after a first entry that sets (previous id, previous offset).
struct entry_case : table_cases::Case
{
    std::uint64_t previousId;
    std::uint64_t previousOffset;
    std::uint32_t pointerSize;
    // Starts with the type byte, followed by the identifier's operand and then the offset's. For {
    // 0x13, 0x04 } after identifier 10, code 3 subtracts the byte, giving 6, and offset code 1
    // needs no operand.
    bytes_t entry;
    entry_t expected;
};

using AddressLibraryEntry = testing::TestWithParam<entry_case>;

// Checked as the file's last bytes and with bytes after it, which take the decoder's unchecked
// path for entries far from the end.
TEST_P(AddressLibraryEntry, DecodesFromThePreviousRow)
{
    const auto& c = GetParam();
    // Twenty extra bytes are more than the 17 of the longest entry, so the tested entry then has
    // room to spare behind it.
    for (const std::size_t trailing : { 0, 20 }) {
        file_desc file;
        file.count = 2;
        file.pointerSize = c.pointerSize;
        // The absolute entry comes first so that the tested one works from known values. The count
        // stays 2, so the 0xFF bytes are not part of the table.
        file.entries = concat(concat(absolute(c.previousId, c.previousOffset), c.entry), bytes_t(trailing, 0xFF));

        const auto bytes = file.bytes();
        auto opened = open(bytes, nullptr);
        ASSERT_EQ(opened.error, status_t::none);
        std::vector<entry_t> rows(2);
        // The rows must stay in file order here. In the case that goes from identifier 10 down to
        // 6, sorting would move the tested row to rows[0].
        ASSERT_EQ(unpack(opened.entries, c.pointerSize, rows).status, status_t::none);
        EXPECT_EQ(rows[1], c.expected) << trailing << " bytes after";
        // An operand read with the wrong width can still give the right value when its upper bytes
        // are zero. The bytes left over reveal it.
        EXPECT_EQ(opened.entries.remaining(), trailing) << "every operand byte consumed, nothing more";
    }
}

// The top of the unsigned range, from which the wrapped results are counted: 2 - 5 gives kMax - 2,
// and kMax + 1 gives 0. A scaled result wraps as well: 0x10 / 8 - 3 is -1, and times 8 it is -8
// modulo 2^64.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Identifier codes, offset code 1 (previous + 1).
INSTANTIATE_TEST_SUITE_P(IdentifierCodes, AddressLibraryEntry,
    testing::Values(entry_case{ "id0", 10, 0x100, 8, { 0x10, 1, 2, 3, 4, 5, 6, 7, 8 }, { 0x0807060504030201, 0x101 } },
        entry_case{ "id1", 10, 0x100, 8, { 0x11 }, { 11, 0x101 } },
        entry_case{ "id2", 10, 0x100, 8, { 0x12, 0xFF }, { 10 + 0xFF, 0x101 } },
        entry_case{ "id3", 10, 0x100, 8, { 0x13, 0x04 }, { 6, 0x101 } },
        entry_case{ "id4", 10, 0x100, 8, { 0x14, 0x34, 0x12 }, { 10 + 0x1234, 0x101 } },
        entry_case{ "id5", 0x5000, 0x100, 8, { 0x15, 0x34, 0x12 }, { 0x5000 - 0x1234, 0x101 } },
        entry_case{ "id6", 0x99999, 0x100, 8, { 0x16, 0x34, 0x12 }, { 0x1234, 0x101 } },
        entry_case{ "id7", 0x99999, 0x100, 8, { 0x17, 0x78, 0x56, 0x34, 0x12 }, { 0x12345678, 0x101 } }),
    table_cases::Named());

// Each offset code unscaled and scaled (base = previous / pointer size, result × pointer size),
// with identifier code 1: previous offset, pointer size, operand bytes, resulting offset.
struct offset_reading
{
    // For a scaled reading this is divided by the pointer size, rounding down, before the code
    // applies. Codes 0, 6 and 7 set the offset outright, so for them it has no influence.
    std::uint64_t previous;
    std::uint32_t pointerSize;
    bytes_t operand;
    std::uint64_t offset;
};

// Keeps both readings of one offset code together, so a code added to the table brings its plain
// and its scaled case at once.
struct offset_code_row
{
    unsigned code;
    offset_reading unscaled;
    offset_reading scaled;
};

// Code 1 adds 1, codes 2 and 3 add and subtract a byte, 4 and 5 do so with a word, and 0, 6 and 7
// set eight, two and four bytes outright. For code 5 scaled by 4, 0x10000 / 4 = 0x4000, less 0x100
// is 0x3F00, and times 4 that is 0xFC00.
const offset_code_row kOffsetCodes[] = {
    { 0, { 0x100, 8, { 1, 2, 3, 4, 5, 6, 7, 8 }, 0x0807060504030201 }, { 0x100, 8, { 1, 0, 0, 0, 0, 0, 0, 0 }, 8 } },
    { 1, { 0x100, 8, {}, 0x101 }, { 0x100, 8, {}, 0x108 } },
    { 2, { 0x100, 8, { 0x80 }, 0x180 }, { 0x100, 8, { 0x02 }, 0x110 } },
    { 3, { 0x100, 8, { 0x80 }, 0x80 }, { 0x100, 8, { 0x02 }, 0xF0 } },
    { 4, { 0x100, 8, { 0x00, 0x10 }, 0x1100 }, { 0x100, 4, { 0x00, 0x01 }, 0x500 } },
    { 5, { 0x1100, 8, { 0x00, 0x10 }, 0x100 }, { 0x10000, 4, { 0x00, 0x01 }, 0xFC00 } },
    { 6, { 0x123456, 8, { 0xCD, 0xAB }, 0xABCD }, { 0x999999, 8, { 0x00, 0x10 }, 0x8000 } },
    { 7, { 0x123456, 8, { 0x78, 0x56, 0x34, 0x12 }, 0x12345678 },
        { 0x999999, 8, { 0x00, 0x00, 0x00, 0x10 }, 0x80000000 } },
};

// "off<code>" for every code, then "scaled<code>"; the type byte holds identifier code 1, the
// offset code in bits 4-6 and, when scaled, bit 7. Then the cases of the scale itself.
std::vector<entry_case> offset_code_cases()
{
    std::vector<entry_case> cases;
    for (const bool scaled : { false, true }) {
        for (const auto& row : kOffsetCodes) {
            const auto& reading = scaled ? row.scaled : row.unscaled;
            // The shift binds tighter than the ors, so code 4 when scaled gives 0x80 | 0x40 | 0x01
            // = 0xC1.
            const auto type = static_cast<std::uint8_t>((scaled ? 0x80 : 0x00) | row.code << 4 | 0x01);
            // The previous identifier is 5 and identifier code 1 adds one, so 6 is expected
            // throughout. Only the offset differs between these cases.
            cases.push_back({ { (scaled ? "scaled" : "off") + std::to_string(row.code) }, 5, reading.previous,
                reading.pointerSize, concat({ type }, reading.operand), { 6, reading.offset } });
        }
    }
    // 0x1007 is no multiple of 3, 8 or 16, so the remainder lost in the division shows in the
    // result. With 16, 0x1007 / 16 = 0x100, plus 2 is 0x102, and times 16 that is 0x1020. A
    // pointer size of 1 loses nothing.
    const entry_case scale[] = {
        // Rounding down: 0x1007 / 8 = 0x200, + 1, × 8.
        { "round0x91", 5, 0x1007, 8, { 0x91 }, { 6, 0x1008 } },
        { "scale1", 5, 0x1007, 1, { 0x91 }, { 6, 0x1008 } },
        { "scale3", 5, 0x1007, 3, { 0xA1, 0x02 }, { 6, (0x1007 / 3 + 2) * 3 } },
        { "scale16", 5, 0x1007, 16, { 0xA1, 0x02 }, { 6, 0x1020 } },
        // 0x80: identifier 8 bytes, offset 8 bytes times the pointer size.
        { "type0x80", 5, 0x100, 8, { 0x80, 7, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0 }, { 7, 24 } },
    };
    cases.insert(cases.end(), std::begin(scale), std::end(scale));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    OffsetCodes, AddressLibraryEntry, testing::ValuesIn(offset_code_cases()), table_cases::Named());

// Unsigned 64-bit arithmetic wraps in both directions, scaled results too.
INSTANTIATE_TEST_SUITE_P(WrapAround, AddressLibraryEntry,
    testing::Values(entry_case{ "idMinus", 2, 0x100, 8, { 0x13, 0x05 }, { kMax - 2, 0x101 } },
        entry_case{ "idMinus16", 2, 0x100, 8, { 0x15, 0x05, 0x00 }, { kMax - 2, 0x101 } },
        entry_case{ "idPlusOne", kMax, 0x100, 8, { 0x11 }, { 0, 0x101 } },
        entry_case{ "idPlus", kMax - 1, 0x100, 8, { 0x12, 0x03 }, { 1, 0x101 } },
        entry_case{ "offsetMinus", 5, 0x10, 8, { 0x31, 0x20 }, { 6, kMax - 0xF } },
        entry_case{ "offsetPlus16", 5, kMax, 8, { 0x41, 0x02, 0x00 }, { 6, 1 } },
        entry_case{ "scaledMinus", 5, 0x10, 8, { 0xB1, 0x03 }, { 6, (2 - 3) * std::uint64_t{ 8 } } }),
    table_cases::Named());

// The row's offset, not the unscaled operand, is what the next scaled entry divides.
TEST(AddressLibraryDecode, NextEntrySeesTheMultipliedOffset)
{
    file_desc file;
    file.count = 3;
    file.pointerSize = 8;
    // 0xA1 with operand 1 gives 0x40 / 8 + 1 = 9, stored as 0x48. 0x91 then gives 0x48 / 8 + 1 =
    // 10, stored as 0x50. Had the 9 itself been carried on, the last offset would be 9 / 8 + 1 =
    // 2, times 8 = 0x10.
    file.entries = concat(absolute(1, 0x40), { 0xA1, 0x01, 0x91 });
    const auto [error, rows] = decode(file.bytes());
    ASSERT_EQ(error, status_t::none);
    EXPECT_EQ(rows[1], (entry_t{ 2, 0x48 }));
    EXPECT_EQ(rows[2], (entry_t{ 3, 0x50 }));
}

// Whether rows came out ascending decides whether the loader sorts: one step down anywhere must be seen.
TEST(AddressLibraryDecode, TellsWhetherRowsCameOutAscending)
{
    // Each 0x11 adds one to both fields, so these twenty bytes alone are the rows (1, 1) to (20,
    // 20).
    const bytes_t ones(20, 0x11);
    struct order_case
    {
        const char* what;
        bytes_t entries;
        std::uint32_t count;
        bool ascending;
    };
    // In "ties", 0x22 adds 0 to the identifier, and a repeated 20 still counts as ascending.
    // Subtracting 5 at the end goes from 20 to 15. The last case goes from 9 to 4 at its second
    // row, with twenty rising rows behind it, so a check of the final rows alone would miss it.
    const order_case cases[] = {
        { "increasing", ones, 20, true },
        { "ties", concat(ones, { 0x22, 0x00, 0x01 }), 21, true },
        { "downAtTheEnd", concat(ones, { 0x13, 0x05 }), 21, false },
        { "downFarFromTheEnd", concat({ 0x12, 0x09, 0x13, 0x05 }, ones), 22, false },
    };
    for (const auto& c : cases) {
        file_desc file;
        file.count = c.count;
        file.entries = c.entries;
        const auto bytes = file.bytes();
        auto opened = open(bytes, nullptr);
        std::vector<entry_t> rows(file.count);
        const auto [status, ascending] = unpack(opened.entries, 8, rows);
        ASSERT_EQ(status, status_t::none) << c.what;
        EXPECT_EQ(ascending, c.ascending) << c.what;
        // The full decode must give sorted rows whichever way unpack answered, so a wrong
        // "ascending" that skipped a needed sort would fail here too.
        const auto sorted = decode(bytes).rows;
        EXPECT_EQ(sorted.size(), file.count) << c.what;
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const entry_t& a_lhs, const entry_t& a_rhs) {
            return a_lhs.id < a_rhs.id;
        })) << c.what;
    }
}

TEST(AddressLibraryDecode, FirstEntryStartsFromZero)
{
    file_desc file;
    file.count = 1;
    // Before the first row, the previous identifier and offset are both 0, so adding one to each
    // gives (1, 1).
    file.entries = { 0x11 };
    const auto [error, rows] = decode(file.bytes());
    ASSERT_EQ(error, status_t::none);
    EXPECT_EQ(rows[0], (entry_t{ 1, 1 }));
}

// A table of no rows is damaged, whatever follows the header.
TEST(AddressLibraryDecode, ZeroEntriesAreRefused)
{
    file_desc file;
    EXPECT_EQ(decode(file.bytes()).error, status_t::no_entries);
    // Entries that would decode well change nothing while the count is still 0.
    file.entries = kWorkedExample;
    EXPECT_EQ(decode(file.bytes()).error, status_t::no_entries);
    // The version is compared first: a file of another version says so.
    const Version other(1, 2, 3, 5);
    EXPECT_EQ(decode(file.bytes(), &other).error, status_t::version_mismatch);
}

// Files that the loader refuses, and which error each gives.
struct bad_case : table_cases::Case
{
    file_desc file;
    status_t error;
};

using AddressLibraryBadFile = testing::TestWithParam<bad_case>;

TEST_P(AddressLibraryBadFile, GivesItsError)
{
    // Equals the version that file_desc writes by default, so a mismatch arises only in the case
    // that alters the build number.
    const Version running(1, 2, 3, 4);
    EXPECT_EQ(decode(GetParam().file.bytes(), &running).error, GetParam().error);
}

// Does not compare a_count with a_entries, because several refused files depend on the two
// disagreeing.
file_desc with(std::uint32_t a_count, bytes_t a_entries, std::uint32_t a_pointerSize = 8)
{
    file_desc file;
    file.count = a_count;
    file.entries = std::move(a_entries);
    file.pointerSize = a_pointerSize;
    return file;
}

// The count stays 0, which is an error of its own. Expecting unsupported_format from such a file
// therefore also requires that the format is judged before the count.
file_desc with_format(std::uint32_t a_format)
{
    file_desc file;
    file.format = a_format;
    return file;
}

file_desc with_build(std::uint32_t a_build)
{
    file_desc file;
    // Only the last of the four parts changes, so a comparison that stopped at the third would let
    // this file pass.
    file.version[3] = a_build;
    return file;
}

// Types whose low four bits exceed 7, such as 0x08 or 0xF9, have no identifier code. 0x17 needs
// four operand bytes and finds two. 0x70 needs eight and then four, and finds three of the four. A
// pointer size of 0 is refused even for type 0x80, which would only multiply by it. The cases with
// twenty bytes appended repeat an error away from the file's end.
INSTANTIATE_TEST_SUITE_P(Cases, AddressLibraryBadFile,
    testing::Values(bad_case{ "format1", with_format(1), status_t::unsupported_format },
        bad_case{ "format3", with_format(3), status_t::unsupported_format },
        bad_case{ "format0", with_format(0), status_t::unsupported_format },
        bad_case{ "buildDiffers", with_build(5), status_t::version_mismatch },
        bad_case{ "type0x08", with(1, { 0x08 }), status_t::unhandled_type },
        bad_case{ "type0x0F", with(1, { 0x0F }), status_t::unhandled_type },
        bad_case{ "type0xF9", with(1, { 0xF9 }), status_t::unhandled_type },
        bad_case{ "unhandledAfterGoodRows", with(3, { 0x11, 0x11, 0x1A }), status_t::unhandled_type },
        bad_case{ "unhandledFarFromTheEnd", with(3, concat({ 0x11, 0x11, 0x1A }, bytes_t(20, 0x11))),
            status_t::unhandled_type },
        bad_case{ "fewerEntriesThanCount", with(3, { 0x11, 0x11 }), status_t::short_file },
        bad_case{ "endsInsideOperand", with(2, { 0x11, 0x17, 0x01, 0x02 }), status_t::short_file },
        bad_case{ "endsInsideOffsetOperand", with(1, { 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3 }), status_t::short_file },
        bad_case{ "countFarAboveFileSize", with(0xFFFFFFFF, { 0x11, 0x11 }), status_t::short_file },
        bad_case{ "zeroPointerSizeScaled", with(2, { 0x11, 0x91 }, 0), status_t::zero_pointer_size },
        bad_case{ "zeroPointerSizeScaledFarFromTheEnd", with(2, concat({ 0x11, 0x91 }, bytes_t(20, 0x11)), 0),
            status_t::zero_pointer_size },
        bad_case{ "zeroPointerSizeScaledAbsolute",
            with(1, bytes_t{ 0x80, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 }, 0), status_t::zero_pointer_size }),
    table_cases::Named());

TEST(AddressLibraryDecode, ZeroPointerSizeIsFineWithoutScaledEntries)
{
    // Neither type has bit 7 set, so nothing is divided by the pointer size. 0x21 adds 0x10 to the
    // offset 0, and 0x31 then subtracts 8 from it, leaving 0x08.
    const auto [error, rows] = decode(with(2, { 0x21, 0x10, 0x31, 0x08 }, 0).bytes());
    ASSERT_EQ(error, status_t::none);
    EXPECT_EQ(rows, (std::vector<entry_t>{ { 1, 0x10 }, { 2, 0x08 } }));
}

// Every cut of a good file, inside the header or the entries, reads as a short file.
TEST(AddressLibraryDecode, EveryTruncationIsShort)
{
    file_desc file;
    file.name = "truncate me";
    file.count = 4;
    file.entries = kWorkedExample;
    const auto whole = file.bytes();
    const Version running(1, 2, 3, 4);
    // The whole file is 32 + 11 + 26 = 69 bytes, so the cuts run from 0 to 68. A cut that falls
    // exactly between two entries is short as well, because the header still promises four rows.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const bytes_t cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decode(cut, &running).error, status_t::short_file) << "cut to " << size << " bytes";
    }
    // The control: the same bytes uncut are accepted, so the errors above come from the cutting
    // alone.
    EXPECT_EQ(decode(whole, &running).error, status_t::none);
}

TEST(AddressLibraryDecode, BytesAfterTheLastEntryAreNotRead)
{
    file_desc file;
    file.count = 1;
    // The count of 1 ends the table after 0x11. If the decoder went on, 0x08 would be refused as a
    // type and the status would not be none.
    file.entries = { 0x11, 0x08, 0xFF };
    const auto [error, rows] = decode(file.bytes());
    EXPECT_EQ(error, status_t::none);
    EXPECT_EQ(rows, (std::vector<entry_t>{ { 1, 1 } }));
}

TEST(AddressLibraryHeader, FieldsAndVersionCutTo16Bits)
{
    file_desc file;
    // Only the low 16 bits of each part are kept: 0x10001 reads as 1, 0xFFFF0014 as 20 and 0x10000
    // as 0, which makes the version 1.20.70.0.
    file.version[0] = 0x10001;
    file.version[1] = 0xFFFF0014;
    file.version[2] = 70;
    file.version[3] = 0x10000;
    file.pointerSize = 4;
    file.count = 1;
    file.entries = { 0x11 };
    file.name = "Example";
    const auto bytes = file.bytes();
    const Version running(1, 20, 70, 0);
    const auto opened = open(bytes, &running);
    ASSERT_EQ(opened.error, status_t::none);
    EXPECT_EQ(opened.header.version, running);
    EXPECT_STREQ(opened.header.name, "Example");
    EXPECT_EQ(opened.header.pointerSize, 4u);
    EXPECT_EQ(opened.header.addressCount, 1u);
}

TEST(AddressLibraryHeader, UnsupportedFormatIsReportedWithTheFormatRead)
{
    const auto bytes = with_format(3).bytes();
    const auto opened = open(bytes, nullptr);
    EXPECT_EQ(opened.error, status_t::unsupported_format);
    // The number read has to survive the refusal, because the text shown for this error quotes it.
    EXPECT_EQ(opened.format, 3u);
}

TEST(AddressLibraryHeader, MismatchKeepsTheFileVersion)
{
    const auto bytes = with_build(5).bytes();
    const Version running(1, 2, 3, 4);
    const auto opened = open(bytes, &running);
    EXPECT_EQ(opened.error, status_t::version_mismatch);
    // The version read stays in the header although the file was refused, since the mismatch text
    // names it.
    EXPECT_EQ(opened.header.version, Version(1, 2, 3, 5));
}

// Names of 19 bytes fit; longer ones keep 19 and the fields after them still read right.
class AddressLibraryName : public testing::TestWithParam<std::size_t>
{};

TEST_P(AddressLibraryName, KeepsAtMost19Bytes)
{
    std::string name;
    for (std::size_t i = 0; i < GetParam(); ++i) {
        // The letters change from byte to byte, so a name cut at the wrong place or taken from a
        // shifted position would not compare equal.
        name.push_back(static_cast<char>('a' + i % 26));
    }
    file_desc file;
    file.name = name;
    file.pointerSize = 4;
    file.count = 1;
    file.entries = { 0x11 };
    const auto bytes = file.bytes();
    const auto opened = open(bytes, nullptr);
    ASSERT_EQ(opened.error, status_t::none);
    // For lengths 0, 1 and 19 substr returns the whole name; for 20, 21 and 300 it returns the
    // first 19 bytes.
    EXPECT_EQ(std::string(opened.header.name), name.substr(0, 19));
    EXPECT_EQ(opened.header.pointerSize, 4u);
    EXPECT_EQ(opened.header.addressCount, 1u);
    // Just the one entry byte is left, so the part of the name that was not kept has been stepped
    // over too.
    EXPECT_EQ(opened.entries.remaining(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AddressLibraryName, testing::Values(0, 1, 19, 20, 21, 300), table_cases::Named());

TEST(AddressLibraryHeader, NameLengthBeyondTheFileIsShort)
{
    auto bytes = file_desc{}.bytes();
    // The name length occupies bytes 20 to 23, after the format and the four version parts. With
    // all four set it is 0xFFFFFFFF in a file of 36 bytes. Added to the 24 bytes before the name
    // in 32 bits, it would wrap to 23 and seem to fit.
    bytes[20] = 0xFF;  // name length 255 + "test"'s 4 bytes already there
    bytes[21] = 0xFF;
    bytes[22] = 0xFF;
    bytes[23] = 0xFF;
    EXPECT_EQ(open(bytes, nullptr).error, status_t::short_file);
}

TEST(AddressLibraryLookup, FindsOnlyExactIdentifiers)
{
    const std::vector<entry_t> rows{ { 50, 0x1118 }, { 100, 0x1000 }, { 101, 0x1008 }, { 104, 0x1128 } };
    struct probe
    {
        std::uint64_t id;
        // Points into rows, so the test asks for the very element and not an equal copy. The
        // vector must not grow while these pointers are in use.
        const entry_t* expected;
    };
    const probe probes[] = {
        { 50, &rows[0] },
        { 100, &rows[1] },
        { 101, &rows[2] },
        { 104, &rows[3] },
        { 0, nullptr },
        { 49, nullptr },
        { 102, nullptr },
        { 103, nullptr },  // between two rows: no neighbour
        { 105, nullptr },
        { kMax, nullptr },
    };
    for (const auto& p : probes) {
        EXPECT_EQ(find(rows, p.id), p.expected) << "id " << p.id;
    }
    // An empty table gives a null pointer for an identifier that was found above.
    EXPECT_EQ(find({}, 50), nullptr);
}

TEST(AddressLibrarySort, AscendingWithTiesInFileOrder)
{
    // The two rows with identifier 9 differ in their offsets, 1 and 4, which shows whether their
    // order was kept. kMax must come last; compared as a signed number it would be -1 and come
    // first.
    std::vector<entry_t> rows{ { 9, 1 }, { kMax, 2 }, { 3, 3 }, { 9, 4 }, { 0, 5 } };
    sort(rows);
    EXPECT_EQ(rows, (std::vector<entry_t>{ { 0, 5 }, { 3, 3 }, { 9, 1 }, { 9, 4 }, { kMax, 2 } }));
}

// The encoder's entry for one row after another: its exact bytes, which are the shortest.
struct encode_case : table_cases::Case
{
    entry_t previous;
    entry_t row;
    std::uint32_t pointerSize;
    bytes_t entry;
};

using AddressLibraryEncodeEntry = testing::TestWithParam<encode_case>;

TEST_P(AddressLibraryEncodeEntry, PicksTheShortestEntry)
{
    const auto& c = GetParam();
    // The previous row is written with the absolute code first when it needs to be.
    const entry_t rows[] = { c.previous, c.row };
    const auto file = encode(rows, Version(1, 2, 3, 4), "", c.pointerSize);
    const auto opened = open(file, nullptr);
    ASSERT_EQ(opened.error, status_t::none);
    ASSERT_EQ(opened.header.addressCount, 2u);

    // The first row encoded alone has the same header size and the same first entry as the full
    // file, as only the value of the count differs. Its length is therefore where the second entry
    // begins.
    const auto first = encode(std::span(rows, 1), Version(1, 2, 3, 4), "", c.pointerSize);
    const bytes_t second(file.begin() + static_cast<std::ptrdiff_t>(first.size()), file.end());
    EXPECT_EQ(second, c.entry);
}

// From 0x1000 to 0x1400 the step is 0x400, which needs a word, but in units of 8 it is 0x80 and
// fits a byte. To 0x1401 no scaled code can reach, so the word 0x0401 is used. 0x40000 is too
// large for a word, while 0x40000 / 8 = 0x8000 is not. A pointer size of 0 rules out scaling, so
// the 0x400 step takes its word after all.
INSTANTIATE_TEST_SUITE_P(Cases, AddressLibraryEncodeEntry,
    testing::Values(encode_case{ "bothPlusOne", { 10, 0x100 }, { 11, 0x101 }, 8, { 0x11 } },
        encode_case{ "idPlusByte", { 10, 0x100 }, { 0x109, 0x101 }, 8, { 0x12, 0xFF } },
        encode_case{ "idPlusWord", { 10, 0x100 }, { 10 + 0x100, 0x101 }, 8, { 0x14, 0x00, 0x01 } },
        encode_case{ "offsetScaledBeatsWord", { 10, 0x1000 }, { 11, 0x1400 }, 8, { 0xA1, 0x80 } },
        encode_case{ "offsetScaledPlusOne", { 10, 0x1000 }, { 11, 0x1008 }, 8, { 0x91 } },
        encode_case{ "offsetUnscaledWhenNotAligned", { 10, 0x1000 }, { 11, 0x1401 }, 8, { 0x41, 0x01, 0x04 } },
        encode_case{ "offsetMinusWord", { 10, 0x20000 }, { 11, 0x10001 }, 8, { 0x51, 0xFF, 0xFF } },
        encode_case{ "offsetAbsoluteWord", { 10, 0x9000000 }, { 11, 0x1001 }, 8, { 0x61, 0x01, 0x10 } },
        encode_case{ "offsetAbsoluteScaledWord", { 10, 0x9000000 }, { 11, 0x40000 }, 8, { 0xE1, 0x00, 0x80 } },
        encode_case{
            "offsetAbsoluteDword", { 10, 0x900000000 }, { 11, 0x12345679 }, 8, { 0x71, 0x79, 0x56, 0x34, 0x12 } },
        encode_case{ "idAbsoluteDword", { 0x100000, 0x100 }, { 0x200000, 0x101 }, 8, { 0x17, 0x00, 0x00, 0x20, 0x00 } },
        encode_case{ "offsetWrapsUp", { 1, kMax }, { 2, 0 }, 8, { 0x11 } },
        encode_case{ "noScaleWithZeroPointerSize", { 10, 0x1000 }, { 11, 0x1400 }, 0, { 0x41, 0x00, 0x04 } }),
    table_cases::Named());

TEST(AddressLibraryEncode, HeaderFields)
{
    const entry_t rows[] = { { 7, 0x70 } };
    const auto file = encode(rows, Version(1, 14, 70, 0), "a name of more than twenty bytes", 4);
    const Version running(1, 14, 70, 0);
    const auto opened = open(file, &running);
    ASSERT_EQ(opened.error, status_t::none);
    // The name that comes back has exactly 19 characters, the most that a header gives back.
    EXPECT_EQ(std::string(opened.header.name), "a name of more than");
    EXPECT_EQ(opened.header.pointerSize, 4u);
    EXPECT_EQ(opened.header.addressCount, 1u);
}

// Encode, then decode: the same rows back, sorted, for spacings near and far, every pointer size.
class AddressLibraryRoundTrip : public testing::TestWithParam<std::uint32_t>
{};

TEST_P(AddressLibraryRoundTrip, GivesTheRowsBack)
{
    // The seed depends only on the pointer size, so a failing run can be repeated with the same
    // numbers. For 8 it is 8 × 7919 + 1 = 63353.
    std::mt19937_64 random(GetParam() * 7919u + 1);
    std::vector<entry_t> rows;
    std::uint64_t id = 0;
    for (int i = 0; i < 5000; ++i) {
        // One case in five steps by 1 to 4, and one by up to 0xFFFF, where a step of 0 repeats an
        // identifier. The others mostly add 1 and one time in eight jump to an arbitrary 64-bit
        // value.
        switch (random() % 5) {
        case 0:
            id += 1 + random() % 4;
            break;
        case 1:
            id += random() % 0x10000;
            break;
        default:
            id = random() % 8 == 0 ? random() : id + 1;
        }
        // A third of the offsets are arbitrary 64-bit values. The rest lie below 0x20000010, some
        // of them multiples of 8, so both scaled and plain codes have rows that suit them.
        const std::uint64_t offset = random() % 3 == 0
            ? random()
            : (random() % 0x4000000) * (random() % 2 ? 8 : 1) + (random() % 2 ? 0 : random() % 16);
        rows.push_back({ id, offset });
    }
    // Without the shuffle most neighbouring identifiers would rise by small steps. Mixed up, the
    // rows also ask for large distances and for steps downwards.
    std::shuffle(rows.begin(), rows.end(), random);

    const auto file = encode(rows, Version(1, 2, 3, 4), "round trip", GetParam());
    const auto [error, decoded] = decode(file);
    ASSERT_EQ(error, status_t::none);
    auto expected = rows;
    // Sorted from the shuffled order that was encoded, because rows sharing an identifier keep
    // that order and have to line up with the decoded ones.
    sort(expected);
    EXPECT_EQ(decoded, expected);
}

// With 0 the encoder must do without scaled entries, or decoding would fail. 3 is no power of two,
// so scaling cannot be done by shifting bits.
INSTANTIATE_TEST_SUITE_P(
    PointerSizes, AddressLibraryRoundTrip, testing::Values(0u, 1u, 4u, 8u, 16u, 3u), table_cases::Named());

TEST(AddressLibraryNames, FileAndMappingNames)
{
    const Version version(1, 2, 3, 4);
    // The file name has no platform part for Steam and "-1" for the Microsoft Store, while the
    // mapping name ends in a platform digit for both, 0 or 1.
    EXPECT_EQ(file_name(version, Platform::kSteam), "versionlib-1-2-3-4.bin");
    EXPECT_EQ(file_name(version, Platform::kMicrosoftStore), "versionlib-1-2-3-4-1.bin");
    EXPECT_EQ(mapping_name(version, Platform::kSteam), "AddressLibrary-Offsets-v2-1-2-3-4-0");
    EXPECT_EQ(mapping_name(version, Platform::kMicrosoftStore), "AddressLibrary-Offsets-v2-1-2-3-4-1");
}

TEST(AddressLibraryTexts, ExactTexts)
{
    EXPECT_EQ(missing_file_text("C:\\game\\Data\\SFSE\\Plugins\\versionlib-1-2-3-4.bin"),
        "Failed to find address library file: \nC:\\game\\Data\\SFSE\\Plugins\\versionlib-1-2-3-4.bin");
    EXPECT_EQ(unsupported_format_text(3),
        "Unsupported address library format: 3\nCompiled IDDatabase version: 2\nThis means this script extender plugin "
        "is "
        "incompatible with the address library available for this version of the game, and thus does not support it.");
    EXPECT_EQ(version_mismatch_text(Version(1, 2, 3, 5)), "Address library version mismatch.\nRead-in: 1.2.3.5");
    // The largest unsigned 64-bit identifier; printed as a signed number it would read -1.
    EXPECT_EQ(unknown_id_text(18446744073709551615u),
        "Failed to find the id within the address library: 18446744073709551615\nCompiled IDDatabase version: 2\nThis "
        "means "
        "this script extender plugin is incompatible with the address library for this version of the game, and thus "
        "does "
        "not support it.");
    // The two platforms share this whole text and differ in the last line alone, so one prefix
    // serves both checks. The spaces before its line breaks are part of the expected text.
    const std::string shortPrefix = "Failed to locate an appropriate address library with the path: p.bin\nThis means "
                                    "you are either missing the address "
                                    "library for this specific version of the game or running on unsupported "
                                    "platform.\nPlease continue to the mod page for "
                                    "address library to download an appropriate version or platform. \nIf one is not "
                                    "available, then it is likely that "
                                    "address library has not yet added support for this version of the game or this "
                                    "platform.\nCurrent version: 1.14.70.0\n";
    EXPECT_EQ(short_file_text("p.bin", Version(1, 14, 70, 0), true), shortPrefix + "Current platform: Steam");
    EXPECT_EQ(
        short_file_text("p.bin", Version(1, 14, 70, 0), false), shortPrefix + "Current platform: Microsoft Store");
    EXPECT_EQ(kOpenFailedText, "failed to open address library file");
    EXPECT_EQ(kMapNameText, "Failed to generate memory map name.");
    EXPECT_EQ(kCreateMappingText, "failed to create shared mapping");
    EXPECT_EQ(kUnhandledTypeText, "unhandled type");
}

TEST(AddressLibraryTexts, FailureTextPicksTheRightText)
{
    const Version running(1, 2, 3, 4);
    const auto unsupported = with_format(1).bytes();
    const auto mismatch = with_build(5).bytes();
    const auto a = open(unsupported, &running);
    const auto b = open(mismatch, &running);
    EXPECT_EQ(failure_text(a.error, a, "x", running, true), unsupported_format_text(1));
    EXPECT_EQ(failure_text(b.error, b, "x", running, true), version_mismatch_text(Version(1, 2, 3, 5)));
    // The status is passed apart from the opened file, so b can serve for errors that opening it
    // did not give. Decoding errors arise only after a file was opened.
    EXPECT_EQ(failure_text(status_t::short_file, b, "x", running, false), short_file_text("x", running, false));
    EXPECT_EQ(failure_text(status_t::unhandled_type, b, "x", running, true), "unhandled type");
    EXPECT_EQ(failure_text(status_t::zero_pointer_size, b, "x", running, true), kZeroPointerSizeText);
    // A table without rows has no text of its own and is reported with the words for a short file.
    EXPECT_EQ(failure_text(status_t::no_entries, b, "x", running, true), short_file_text("x", running, true));
    // A copy, so that b keeps its header. The text must quote the 9 set here, which shows that the
    // number comes from the header.
    auto odd = b;
    odd.header.pointerSize = 9;
    EXPECT_EQ(failure_text(status_t::foreign_pointer_size, odd, "x", running, true), pointer_size_text(9, "x"));
}

// The game takes only its own pointer size; the decoder takes any (versionlib reads them all).
TEST(AddressLibraryHeader, GamePointerSizeIsEight)
{
    // 0x108 has 8 as its lowest byte, so a comparison cut to one byte would accept it. 4 and 16
    // are sizes that the decoder itself reads without complaint.
    for (const std::uint32_t size : { 0u, 1u, 4u, 9u, 16u, 0x108u, 0xFFFFFFFFu }) {
        header_t header;
        header.pointerSize = size;
        EXPECT_EQ(game_pointer_size(header), status_t::foreign_pointer_size) << size;
    }
    header_t header;
    header.pointerSize = 8;
    EXPECT_EQ(game_pointer_size(header), status_t::none);
}

// The seed corpus of the fuzzer doubles as a table of known files and what reading each gives.
TEST(AddressLibraryCorpus, EachSeedReadsAsExpected)
{
    const auto folder = std::filesystem::path(BREVANTH_SOURCE_DIR) / "tests" / "corpus" / "addrlib";
    struct seed
    {
        const char* file;
        status_t status;
        // Compared only when the status is none; the 0 given for refused files is never looked at.
        std::size_t rows;
    };
    const seed seeds[] = {
        { "worked-example.bin", status_t::none, 4 },
        { "every-code.bin", status_t::none, 17 },
        { "wrap-around.bin", status_t::none, 3 },
        { "long-name.bin", status_t::none, 1 },
        { "version-high-bits.bin", status_t::none, 1 },
        { "zero-pointer-size-plain.bin", status_t::none, 2 },
        { "zero-pointer-size-scaled.bin", status_t::zero_pointer_size, 0 },
        { "format-1.bin", status_t::unsupported_format, 0 },
        { "format-3.bin", status_t::unsupported_format, 0 },
        { "short-header.bin", status_t::short_file, 0 },
        { "short-entries.bin", status_t::short_file, 0 },
        { "huge-count.bin", status_t::short_file, 0 },
        { "unhandled-type.bin", status_t::unhandled_type, 0 },
        { "empty.bin", status_t::short_file, 0 },
        { "zero-count.bin", status_t::no_entries, 0 },
    };
    std::size_t listed = 0;
    for (const auto& s : seeds) {
        std::ifstream in(folder / s.file, std::ios::binary);
        ASSERT_TRUE(in) << s.file;
        const bytes_t bytes{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
        // No expected version is passed, so the seeds may carry different versions without being
        // refused for it.
        const auto [status, rows] = decode(bytes);
        EXPECT_EQ(status, s.status) << s.file;
        if (status == status_t::none) {
            EXPECT_EQ(rows.size(), s.rows) << s.file;
        }
        ++listed;
    }
    // Every seed file is in the table above.
    std::size_t found = 0;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        // Only files ending in ".bin" are counted, so something else may lie in the folder. A seed
        // added without a row in the table makes the two counts differ.
        found += item.path().extension() == ".bin" ? 1 : 0;
    }
    EXPECT_EQ(found, listed);
}

// The reader takes at most what the header's entries can occupy: 32 + name + 17 × count bytes.
TEST(AddressLibraryRead, LimitFollowsTheHeaderAsItArrives)
{
    file_desc file;
    file.name = "seven77";
    file.count = 3;
    const auto bytes = file.bytes();  // 32 + 7 bytes of header, no entries
    // The first 24 bytes, format, version and name length, are needed before the size of the
    // header can be known.
    EXPECT_EQ(read_limit({}), 24u);
    EXPECT_EQ(read_limit(std::span(bytes).first(23)), 24u);
    // With the name length 7 known, the header is 32 + 7 = 39 bytes. The limit stays there at 38
    // bytes, because the count is not complete until the 39th.
    EXPECT_EQ(read_limit(std::span(bytes).first(24)), 39u);
    EXPECT_EQ(read_limit(std::span(bytes).first(38)), 39u);
    // The count of 3 adds 17 bytes for each entry, the most one can take: 39 + 51 = 90.
    EXPECT_EQ(read_limit(bytes), 39u + 17 * 3);

    file.count = 0xFFFFFFFF;
    file.name.assign(300, 'n');
    EXPECT_EQ(read_limit(file.bytes()), 332u + 17ull * 0xFFFFFFFF);  // no 32-bit overflow
}

namespace
{
    // Bytes, then (endless) fill, at most piece bytes per read; counts what it gave.
    struct source_t
    {
        bytes_t bytes;
        bool endless = false;
        std::size_t piece = 1 << 20;
        std::uint8_t fill = 0xEE;
        // Serves both as the reading position and as the total that the tests compare with the
        // limit.
        std::size_t given = 0;

        std::optional<std::size_t> operator()(std::span<std::uint8_t> a_into)
        {
            std::size_t n = std::min(a_into.size(), piece);
            if (!endless) {
                // Without endless, given never passes the size, so the subtraction cannot wrap.
                // Once all is handed out the result is 0, which tells the reader that the file has
                // ended.
                n = std::min(n, bytes.size() - given);
            }
            for (std::size_t i = 0; i < n; ++i) {
                a_into[i] = given + i < bytes.size() ? bytes[given + i] : fill;
            }
            given += n;
            return n;
        }
    };

    // The lambda refers to the caller's source, so the count in given can be checked after the
    // read.
    std::optional<bytes_t> read_from(source_t& a_source)
    {
        return read_bounded([&](std::span<std::uint8_t> a_into) { return a_source(a_into); });
    }
}

TEST(AddressLibraryRead, StopsWhereTheEntriesCanEnd)
{
    const entry_t rows[] = { { 1, 0x1000 }, { 2, 0x2000 }, { 900, 0x123456789 } };
    const auto whole = encode(rows, Version(1, 2, 3, 4), "pad");
    // The header with "pad" takes 35 bytes and three entries at most 51, so the limit is 86. The
    // encoded file must be shorter, or the padding would never come into the read.
    const std::size_t limit = 32 + 3 + 17 * 3;
    ASSERT_LT(whole.size(), limit);

    // Pieces of 1 and 5 bytes make the header arrive in parts, so the limit has to be worked out
    // anew as the name length and the count come in.
    for (const std::size_t piece : { std::size_t{ 1 }, std::size_t{ 5 }, std::size_t{ 1 } << 20 }) {
        // Trailing bytes past the limit are never asked for, nor an endless device's.
        source_t padded{ concat(whole, bytes_t(1000, 0xAB)), false, piece };
        const auto read = read_from(padded);
        ASSERT_TRUE(read) << piece;
        // The result runs up to the limit and so includes some of the 0xAB padding. The decoder
        // stops after three rows, which is why the rows still agree below.
        EXPECT_EQ(read->size(), limit) << piece;
        EXPECT_EQ(padded.given, limit) << piece;
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), read->begin())) << piece;
        EXPECT_EQ(decode(*read).rows, decode(whole).rows) << piece;

        source_t device{ whole, true, piece };
        ASSERT_TRUE(read_from(device));
        EXPECT_EQ(device.given, limit) << piece;

        // A file that ends early is taken whole, and found short by the decoder.
        source_t cut{ bytes_t(whole.begin(), whole.end() - 2), false, piece };
        const auto short_read = read_from(cut);
        ASSERT_TRUE(short_read);
        EXPECT_EQ(short_read->size(), whole.size() - 2);
        EXPECT_EQ(decode(*short_read).error, status_t::short_file);
    }

    // A device of zeros: a name length of 0 and a count of 0, read no further than the header.
    source_t zeros{ {}, true, 1 << 20, 0 };
    const auto header = read_from(zeros);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size(), 32u);
    // The 32 zero bytes also give a format of 0, and that is the error reported rather than the
    // missing rows.
    EXPECT_EQ(decode(*header).error, status_t::unsupported_format);
}

TEST(AddressLibraryRead, FailedReadIsNoFile)
{
    int calls = 0;
    const auto read = read_bounded([&](std::span<std::uint8_t>) -> std::optional<std::size_t> {
        // The first call claims 4 bytes and the second fails. An empty optional means a failed
        // read, unlike a 0, so the part already read must not be returned as a file.
        return ++calls == 1 ? std::optional<std::size_t>(4) : std::nullopt;
    });
    EXPECT_FALSE(read);
}

// Only "not found" makes a file missing; anything else is left to the open.
TEST(AddressLibraryFile, MissingOnlyWhenNotFound)
{
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("brevanth-missing-" + std::to_string(::getpid()));
    // A folder left behind by a run that stopped early, under the same process id, would make
    // creating the links fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "dir");
    std::ofstream(folder / "file") << "x";
    // The first argument is what the link points to, and it need not exist yet. The two links name
    // each other, so following either one never reaches a file.
    std::filesystem::create_symlink(folder / "loop-a", folder / "loop-b");
    std::filesystem::create_symlink(folder / "loop-b", folder / "loop-a");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");

    EXPECT_TRUE(file_missing((folder / "absent.bin").c_str()));
    EXPECT_TRUE(file_missing((folder / "absent" / "absent.bin").c_str()));
    EXPECT_TRUE(file_missing((folder / "dangling").c_str()));        // a link to nothing: nothing is there
    EXPECT_TRUE(file_missing((folder / "file" / "below").c_str()));  // a file in the way: nothing is there
    EXPECT_FALSE(file_missing((folder / "file").c_str()));
    EXPECT_FALSE(file_missing((folder / "dir").c_str()));     // there, if not a file: the open says so
    EXPECT_FALSE(file_missing((folder / "loop-a").c_str()));  // cannot be examined: the open says so
    std::filesystem::remove_all(folder);
}
