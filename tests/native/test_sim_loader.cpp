// The simulated host's portable pieces: game versions, the extender's record checks, the export
// table walk, the address-library writer (byte for byte, and read back by the plugin's decoder), and the refusals of
// the scenario's files.

#include "AddressLibraryFile.h"
#include "GameVersion.h"
#include "ImageExports.h"
#include "IniFile.h"
#include "LibraryEncoder.h"
#include "PluginRecord.h"
#include "Text.h"

#include "REL/Codec.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // Grows the buffer with zeros when the four bytes would run past its end, so a write at any
    // offset succeeds. memcpy lets a_at be unaligned, and the value lands in the host's byte
    // order.
    void Put32(Bytes& a_bytes, std::size_t a_at, std::uint32_t a_value)
    {
        if (a_bytes.size() < a_at + 4) {
            a_bytes.resize(a_at + 4);
        }
        std::memcpy(a_bytes.data() + a_at, &a_value, 4);
    }

    // Unlike Put32 this does not grow the buffer, so a_at + 2 must already lie inside it.
    void Put16(Bytes& a_bytes, std::size_t a_at, std::uint16_t a_value)
    {
        std::memcpy(a_bytes.data() + a_at, &a_value, 2);
    }

    // A text field: a_text, then zeros.
    std::array<char, sim::record::kTextSize> Text(std::string_view a_text)
    {
        // The braces zero the whole field before the copy, which gives the text its terminator.
        // a_text must be shorter than kTextSize: the copy has no bound of its own.
        std::array<char, sim::record::kTextSize> field{};
        std::copy(a_text.begin(), a_text.end(), field.begin());
        return field;
    }

    // The product's record: name, author, flags 2 and 8, runtimes 1.14.70.0 and 1.14.74.0.
    sim::record::Layout GoodFields()
    {
        return {
            .recordVersion = 1,
            .pluginVersion = 0x03000000,
            .name = Text("Plugin"),
            .author = Text("Author"),
            .addressIndependence = 2,
            .structureIndependence = 8,
            .compatibleRuntimes = { 0x010E0460, 0x010E04A0 },
            .seVersionRequired = 0x000200D0,
        };
    }

    std::array<std::uint8_t, sim::record::kSize> BytesOf(const sim::record::Layout& a_fields)
    {
        // bit_cast compiles only when both types have the same size, so a Layout that drifts from
        // kSize breaks the build instead of shifting the fields.
        return std::bit_cast<std::array<std::uint8_t, sim::record::kSize>>(a_fields);
    }

    // For tests that damage single bytes; those that change whole fields start from GoodFields and
    // convert afterwards.
    std::array<std::uint8_t, sim::record::kSize> GoodRecord() { return BytesOf(GoodFields()); }

    // These match the two entries of compatibleRuntimes in GoodFields, in the same order, so k74
    // exercises the search past the first entry.
    constexpr sim::GameVersion k70{ 1, 14, 70, 0 };
    constexpr sim::GameVersion k74{ 1, 14, 74, 0 };
}

// Checks packing and text against literal values, so that a mistake made alike in both directions
// cannot cancel itself out.
TEST(SimGameVersion, PacksAndParsesAsTheRecordWritesVersions)
{
    EXPECT_EQ(k70.Packed(), 0x010E0460u);
    EXPECT_EQ(k74.Packed(), 0x010E04A0u);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ((sim::GameVersion{ 0, 2, 13, 0 }.Packed()), 0x000200D0u);
    EXPECT_EQ(sim::PackedVersionText(0x010E04A0), "1.14.74.0");
    EXPECT_EQ(k74.Text('-'), "1-14-74-0");
    EXPECT_EQ(sim::ParseVersion("1.14.74.0"), k74);
    // Too few parts, too many, a letter, an empty part, a part one above the 16-bit maximum, and a
    // space at either end: a version must fill the whole string.
    for (const char* bad :
        { "", "1.14.74", "1.14.74.0.1", "1.14.74.x", "1..74.0", "1.14.74.65536", " 1.14.74.0", "1.14.74.0 " }) {
        EXPECT_EQ(sim::ParseVersion(bad), std::nullopt) << bad;
    }
}

TEST(SimText, SenderNamesCompareWithoutCase)
{
    EXPECT_TRUE(sim::EqualsIgnoringCase("SFSE", "sfse"));
    EXPECT_TRUE(sim::EqualsIgnoringCase("", ""));
    EXPECT_FALSE(sim::EqualsIgnoringCase("SFSE", "SFSE "));
    EXPECT_FALSE(sim::EqualsIgnoringCase("SFSE", "SFSF"));
    // '[' is 0x5B and '{' is 0x7B, the same distance of 0x20 as between 'A' and 'a'. A comparison
    // that merely ignored that bit would call them equal.
    EXPECT_FALSE(sim::EqualsIgnoringCase("[", "{"));  // only letters fold
}

// The order fixed here is record version, name, address library, runtimes, then required extender.
// Rows that break two rules at once show which refusal wins, so moving a check in
// CheckPluginRecord fails a row even if each check still works alone.
TEST(SimPluginRecord, EachCheckRefusesWithItsTextInOrder)
{
    using sim::record::Layout;
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(Layout&);  // nullptr: the product's record as it is
        // Kept apart from change so that a missing name can be combined with another fault, as in
        // the row with record version 0.
        bool clearName;
        bool libraryPresent;
        sim::GameVersion running;
        // Empty means the plugin is accepted.
        std::string refusal;
    };
    const std::vector<Case> cases = {
        { "the product's record", nullptr, false, true, k70, "" },
        { "on the other version", nullptr, false, true, k74, "" },
        { "record version 0", [](Layout& r) { r.recordVersion = 0; }, false, true, k70, sim::kBadVersionData },
        { "record version 0 before no name", [](Layout& r) { r.recordVersion = 0; }, true, true, k70,
            sim::kBadVersionData },
        { "no name", nullptr, true, true, k70, sim::kNoName },
        { "no name before no library", nullptr, true, false, k70, sim::kNoName },
        { "no library", nullptr, false, false, k70, sim::kAddressLibraryMissing },
        { "signatures need no library", [](Layout& r) { r.addressIndependence = 1; }, false, false, k70, "" },
        { "independent: runtimes unread", [](Layout& r) { r.compatibleRuntimes[0] = 0; }, false, true, k70, "" },
        { "structure 1 is independent", [](Layout& r) { r.structureIndependence = 1, r.compatibleRuntimes[0] = 0; },
            false, true, k70, "" },
        { "structure 2 is not", [](Layout& r) { r.structureIndependence = 2, r.compatibleRuntimes[0] = 0; }, false,
            true, k70, sim::kIncompatibleRuntime },
        { "address 4 is not", [](Layout& r) { r.addressIndependence = 4, r.compatibleRuntimes[0] = 0; }, false, true,
            k70, sim::kIncompatibleRuntime },
        { "breaking bits", [](Layout& r) { r.reservedBreaking = 1, r.compatibleRuntimes[0] = 0; }, false, true, k70,
            sim::kIncompatibleRuntime },
        { "listed second", [](Layout& r) { r.structureIndependence = 0; }, false, true, k74, "" },
        { "not listed", [](Layout& r) { r.structureIndependence = 0; }, false, true, { 1, 14, 71, 0 },
            sim::kIncompatibleRuntime },
        { "after the first 0", [](Layout& r) { r.structureIndependence = 0, r.compatibleRuntimes[0] = 0; }, false, true,
            k74, sim::kIncompatibleRuntime },
        { "no library before the runtimes", [](Layout& r) { r.structureIndependence = 0; }, false, false,
            { 1, 14, 71, 0 }, sim::kAddressLibraryMissing },
        { "newer extender", [](Layout& r) { r.seVersionRequired = 0x000200D1; }, false, true, k70,
            sim::kNeedsNewerExtender },
        { "runtimes before extender", [](Layout& r) { r.structureIndependence = 0, r.seVersionRequired = 0x01000000; },
            false, true, { 1, 14, 71, 0 }, sim::kIncompatibleRuntime },
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so one row's change cannot leak into the next.
        auto fields = GoodFields();
        if (c.change != nullptr) {
            c.change(fields);
        }
        if (c.clearName) {
            // One zero byte at the front is enough to empty the name; the letters left behind it
            // must not count.
            fields.name[0] = 0;
        }
        const sim::LoaderContext context{ c.running, sim::kExtenderVersion, c.libraryPresent };
        EXPECT_EQ(sim::CheckPluginRecord(BytesOf(fields), context), c.refusal) << c.what;
    }
}

// From extender 0.2.17 (the 1.15 games): address bits 1 or 4 are independent, bits 2 or 4 need the
// address library. The product's record (2, 8) is then bound to its list, which names no 1.15 game.
constexpr std::uint32_t k0218 = 0x00020120;

// The same record can pass under the older rules and fail under the newer ones, so the extender's
// version is a column here. (2, 8) first fails for want of a library; with one present it falls
// back to the runtime list and fails there. Address 0 without a library gets the runtime refusal,
// since neither of the bits that ask for the library is set.
TEST(SimPluginRecord, TheNewerRulesOfExtender0217)
{
    using sim::record::Layout;
    // A game absent from the list in GoodFields. Acceptance in this table can therefore come only
    // from independence, not from a match in the list.
    const sim::GameVersion k222{ 1, 15, 222, 0 };
    struct Case
    {
        const char* what;
        std::uint32_t address;
        std::uint32_t structure;
        bool libraryPresent;
        std::uint32_t extender;
        std::string refusal;
    };
    // Taking 0x10 from a packed version lowers its third part by one, so kNewerRecordRules - 0x10
    // is the last release before the change. Together with the row above it, this pins the
    // boundary from both sides.
    const std::vector<Case> cases = {
        { "the product's record, no library", 2, 8, false, k0218, sim::kAddressLibraryMissing },
        { "the product's record, library there", 2, 8, true, k0218, sim::kIncompatibleRuntime },
        { "0.2.17 already", 2, 8, true, sim::kNewerRecordRules, sim::kIncompatibleRuntime },
        { "0.2.16 still the older rules", 2, 8, true, sim::kNewerRecordRules - 0x10, "" },
        { "AddressLibraryV2 is independent", 4, 8, true, k0218, "" },
        { "AddressLibraryV2 needs the library", 4, 8, false, k0218, sim::kAddressLibraryMissing },
        { "signatures need nothing", 1, 1, false, k0218, "" },
        { "structure 2 is not independent", 4, 2, true, k0218, sim::kIncompatibleRuntime },
        { "address 0 needs no library", 0, 8, false, k0218, sim::kIncompatibleRuntime },
    };
    for (const auto& c : cases) {
        auto fields = GoodFields();
        fields.addressIndependence = c.address;
        fields.structureIndependence = c.structure;
        // Held at 0.2.13, below every extender in the table, so the required-extender check does
        // not decide a row.
        fields.seVersionRequired = 0x000200D0;
        const sim::LoaderContext context{ k222, c.extender, c.libraryPresent };
        EXPECT_EQ(sim::CheckPluginRecord(BytesOf(fields), context), c.refusal) << c.what;
    }
}

// The loader runs only the release built for the running game; the default is the newest of them.
TEST(SimPluginRecord, EachGameRunsOnlyItsOwnExtenderReleases)
{
    struct Case
    {
        sim::GameVersion game;
        // Packed releases this game must accept; the never list holds its neighbours on either
        // side, to catch a range that is too wide.
        std::vector<std::uint32_t> runs;
        std::vector<std::uint32_t> never;
        std::uint32_t newest;
    };
    // The low four bits are a release's fourth part: 0x000200F3 is 0.2.15.3. It runs on 1.14.70,
    // yet the default stays at 0x000200F0, so the newest is chosen by the third part and not by
    // the highest value that would run.
    const std::vector<Case> cases = {
        { k70, { 0x000200D0, 0x000200E0, 0x000200F0, 0x000200F3 }, { 0x000200C0, 0x00020100, 0x00020120 }, 0x000200F0 },
        { k74, { 0x00020100, 0x00020101 }, { 0x000200F0, 0x00020110 }, 0x00020100 },
        { { 1, 15, 216, 0 }, { 0x00020110 }, { 0x00020100, 0x00020120 }, 0x00020110 },
        { { 1, 15, 222, 0 }, { 0x00020120 }, { 0x00020110, 0x00020130 }, 0x00020120 },
        // The game's last part does not matter.
        { { 1, 15, 222, 3 }, { 0x00020120 }, { 0x00020110 }, 0x00020120 },
    };
    for (const auto& c : cases) {
        for (const auto release : c.runs) {
            EXPECT_TRUE(sim::ExtenderRunsOn(release, c.game)) << c.game.Text() << " " << std::hex << release;
        }
        for (const auto release : c.never) {
            EXPECT_FALSE(sim::ExtenderRunsOn(release, c.game)) << c.game.Text() << " " << std::hex << release;
        }
        EXPECT_EQ(sim::DefaultExtenderVersion(c.game), c.newest) << c.game.Text();
    }
    // A version between two known games has no default; it is not rounded to a neighbour.
    EXPECT_EQ(sim::DefaultExtenderVersion({ 1, 14, 71, 0 }), std::nullopt);
}

TEST(SimPluginRecord, TheNameEndsAtTheFieldsLastByteWhateverItHolds)
{
    // The offset comes from the layout, so the test follows the field if the record changes.
    constexpr auto kName = offsetof(sim::record::Layout, name);
    auto bytes = GoodRecord();
    // Fills the field to its end without a terminator. The reader must stop by itself, and it
    // gives 255 characters of 256 because the last byte is not counted as text.
    std::memset(bytes.data() + kName, 'N', sim::record::kTextSize);
    EXPECT_EQ(sim::DescribeRecord(bytes)["name"], std::string(255, 'N'));
    // Only the last byte set: the name is still empty.
    std::memset(bytes.data() + kName, 0, sim::record::kTextSize);
    // The first byte is zero, so the name ends there, and a stray last byte must not make it count
    // as present.
    bytes[kName + sim::record::kTextSize - 1] = 'N';
    EXPECT_EQ(sim::CheckPluginRecord(bytes, { k70, sim::kExtenderVersion, true }), sim::kNoName);
}

TEST(SimPluginRecord, LibraryNameAndBoxText)
{
    EXPECT_EQ(sim::AddressLibraryCheckName(k74), "versionlib-1-14-74-0.bin");
    EXPECT_EQ(sim::AddressLibraryCheckName({ 1, 14, 74, 3 }), "versionlib-1-14-74-0.bin");
    // Error 193 gets the special text only together with machine 0x14C. With another machine, or
    // none known, the general text shows the code in eight hexadecimal digits: 193 is 0xC1 and 126
    // is 0x7E.
    EXPECT_EQ(sim::LoadFailureText(193, 0x14C), "32-bit plugins can never work");
    EXPECT_EQ(sim::LoadFailureText(193, 0xAA64), "couldn't load plugin (error 0x000000C1)");
    EXPECT_EQ(sim::LoadFailureText(126, std::nullopt), "couldn't load plugin (error 0x0000007E)");
    EXPECT_EQ(sim::RefusalBoxText({ { "A.dll", "x" }, { "B.dll", "y" } }),
        "These plugins were not loaded:\n\nA.dll: x\nB.dll: y\n\nExit game? (yes highly suggested)");
}

namespace
{
    // A mapped PE32+ image with an export table: two names, the second one forwarded.
    struct FakeImage
    {
        static constexpr std::size_t kNt = 0x80;
        static constexpr std::size_t kExports = 0x200;
        // Parentheses give 0x400 zero bytes; braces would ask for a list of one element. The size
        // must cover all tables below, since Put16 does not grow the buffer.
        Bytes bytes = Bytes(0x400);

        // Lays out the headers at 0x80 and the export directory at 0x200. Its function table is at
        // 0x240, name table at 0x250, ordinals at 0x260 and the strings from 0x270. Offsets serve
        // directly as RVAs because the image is in its mapped form.
        FakeImage()
        {
            Put16(bytes, 0, 0x5A4D);
            Put32(bytes, 0x3C, kNt);
            Put32(bytes, kNt, 0x00004550);
            Put16(bytes, kNt + 4, sim::kMachineAmd64);
            // The optional header follows the 4-byte signature and the 20-byte file header: 4 + 20
            // = 0x18.
            const auto optional = kNt + 0x18;
            Put16(bytes, optional, 0x20B);
            Put32(bytes, optional + 56, static_cast<std::uint32_t>(bytes.size()));
            Put32(bytes, optional + 108, 16);
            // The export directory is the first of the 16 data directories. Its range, 0x200 to
            // 0x2FF, also decides what is a forwarder: a function address inside it points to
            // text, not code.
            Put32(bytes, optional + 112, kExports);
            Put32(bytes, optional + 116, 0x100);
            Put32(bytes, kExports + 0x14, 2);  // functions
            Put32(bytes, kExports + 0x18, 2);  // names
            Put32(bytes, kExports + 0x1C, kExports + 0x40);
            Put32(bytes, kExports + 0x20, kExports + 0x50);
            Put32(bytes, kExports + 0x24, kExports + 0x60);
            Put32(bytes, kExports + 0x40, 0x1234);           // function 0
            // 0x290 lies inside the directory's range, so function 1 is a forwarder; 0x1234 above
            // lies outside it and is an ordinary export.
            Put32(bytes, kExports + 0x44, kExports + 0x90);  // function 1: a forwarder text
            Put32(bytes, kExports + 0x50, kExports + 0x70);
            Put32(bytes, kExports + 0x54, kExports + 0x80);
            // The two ordinals are crossed on purpose. A walk that used the name's index directly
            // on the function table would return the forwarder for SFSEPlugin_Version instead of
            // 0x1234.
            Put16(bytes, kExports + 0x60, 1);  // name 0 -> function 1
            Put16(bytes, kExports + 0x62, 0);  // name 1 -> function 0
            // The lengths include the terminating zero: 9 + 1 and 18 + 1.
            std::memcpy(bytes.data() + kExports + 0x70, "Forwarded", 10);
            std::memcpy(bytes.data() + kExports + 0x80, "SFSEPlugin_Version", 19);
        }
    };
}

TEST(SimImageExports, FindsANamedExportThroughItsOrdinal)
{
    const FakeImage image;
    EXPECT_EQ(sim::MappedImageSize(image.bytes), image.bytes.size());
    // The result has two levels: the outer optional is empty when the image cannot be read, and
    // rva is empty when the image is sound but has no such export. The checks below rely on the
    // second case and so go through -> directly.
    const auto found = sim::FindExport(image.bytes, "SFSEPlugin_Version");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->machine, sim::kMachineAmd64);
    EXPECT_EQ(found->rva, 0x1234u);
    // A prefix or a longer name is no match; a forwarder is no export of this image.
    EXPECT_EQ(sim::FindExport(image.bytes, "SFSEPlugin_Versio")->rva, std::nullopt);
    EXPECT_EQ(sim::FindExport(image.bytes, "SFSEPlugin_Version2")->rva, std::nullopt);
    EXPECT_EQ(sim::FindExport(image.bytes, "Forwarded")->rva, std::nullopt);
}

// Each row damages one field of a good image, and the whole result must be empty, not just its
// rva.
TEST(SimImageExports, DamagedHeadersAndTablesAreNoImage)
{
    struct Case
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        // True writes four bytes, false two. A 16-bit field must be written as such, or the bytes
        // of its neighbour would be overwritten too.
        bool word;
    };
    // 0xFFFFFFF0 is chosen near the top of 32 bits: adding 0x18 in 32-bit arithmetic wraps to 8,
    // which would slip past a bounds check. The last row gives the wanted name ordinal 2 where two
    // functions leave 0 and 1 as valid.
    const std::vector<Case> cases = {
        { "no MZ", 0, 0x5A4E, false },
        { "headers beyond the image", 0x3C, 0xFFFFFFF0, true },
        { "no PE signature", FakeImage::kNt, 0x00004551, true },
        { "a PE32 header", FakeImage::kNt + 0x18, 0x10B, false },
        { "name table beyond the image", FakeImage::kExports + 0x20, 0x7FFFFFF0, true },
        { "ordinal beyond the functions", FakeImage::kExports + 0x62, 2, false },
    };
    for (const auto& c : cases) {
        FakeImage image;
        if (c.word) {
            Put32(image.bytes, c.at, c.value);
        } else {
            Put16(image.bytes, c.at, static_cast<std::uint16_t>(c.value));
        }
        EXPECT_EQ(sim::FindExport(image.bytes, "SFSEPlugin_Version"), std::nullopt) << c.what;
    }
    FakeImage other;
    // Another machine type is not damage: the export is still found, and the caller learns the
    // machine from the result.
    Put16(other.bytes, FakeImage::kNt + 4, 0xAA64);
    EXPECT_EQ(sim::ImageMachine(other.bytes), 0xAA64);
    EXPECT_EQ(sim::FindExport(other.bytes, "SFSEPlugin_Version")->machine, 0xAA64);
    // Cut inside the headers: before SizeOfImage there is no size; right after it the size and the
    // machine are read, though the directories are missing.
    FakeImage cut;
    // Ends the buffer at 0xA0, while SizeOfImage sits at 0x98 + 56 = 0xD0.
    cut.bytes.resize(FakeImage::kNt + 0x20);
    EXPECT_EQ(sim::MappedImageSize(cut.bytes), std::nullopt);
    FakeImage sized;
    // Ends at 0xD4, directly after the four bytes of SizeOfImage. The size reported is the 0x400
    // stored in the header, not the length of the shortened buffer.
    sized.bytes.resize(FakeImage::kNt + 0x18 + 60);
    EXPECT_EQ(sim::MappedImageSize(sized.bytes), 0x400u);
    EXPECT_EQ(sim::ImageMachine(sized.bytes), sim::kMachineAmd64);
    EXPECT_EQ(sim::FindExport(sized.bytes, "SFSEPlugin_Version"), std::nullopt);
}

// Compares against bytes written by hand, since a round trip alone would miss an error shared by
// the encoder and the decoder.
TEST(SimLibraryEncoder, WritesTheLayoutByteForByte)
{
    // Rows chosen to need an 8-byte identifier, +1, +u8 and -u8, and offsets plain and scaled.
    // A multiple of the pointer size is written scaled when that is shorter; on a tie, plain and
    // scaled take turns (plain first).
    const std::vector<sim::LibraryRow> rows = {
        { 0x1'0000'0000, 0x10 },  // 8-byte id; offset +0x10 or scaled 0 -> 2, a tie: plain
        { 0x1'0000'0001, 0x11 },  // +1; 0x11 is no multiple of 8: plain +1
        { 0x1'0000'0081, 0x18 },  // +u8 0x80; scaled 0x11 / 8 = 2 -> 3 is +1, shorter than plain +7
        { 0x1'0000'0001, 0x20 },  // -u8 0x80; scaled 3 -> 4, +1
        { 0x1'0000'0002, 0x60 },  // +1; plain +0x40 or scaled 4 -> 12 (+8), a tie: scaled's turn
    };
    const auto file = sim::EncodeLibrary(rows, k74, "ab", 8);
    // Little-endian 32-bit fields: format 2, the four version parts, the name's length and its two
    // letters, pointer size 8 and the row count 5. The name has no terminator or padding, so the
    // fields after it are not aligned.
    Bytes expected = { 2, 0, 0, 0, 1, 0, 0, 0, 14, 0, 0, 0, 74, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 8, 0, 0, 0,
        5, 0, 0, 0 };
    // Each entry opens with a control byte: the id code in the low four bits, the offset code in
    // the next three, and the top bit set for a scaled offset. 0x92 is id code 2 (add the next
    // byte, 0x80) with offset code 1 (add one), scaled: 3 * 8 = 0x18. 0xA1 adds 8 to the scaled 4,
    // and 12 * 8 = 0x60.
    const Bytes entries = {
        0x20, 0, 0, 0, 0, 1, 0, 0, 0, 0x10,  // id code 0, offset code 2
        0x11,                                // codes 1 and 1
        0x92, 0x80,                          // id code 2, offset scaled code 1
        0x93, 0x80,                          // id code 3, offset scaled code 1
        0xA1, 0x08,                          // id code 1, offset scaled code 2
    };
    expected.insert(expected.end(), entries.begin(), entries.end());
    EXPECT_EQ(file, expected);
}

TEST(SimLibraryEncoder, ThePluginsDecoderReadsBackEveryRow)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random{ 9 };
    std::vector<sim::LibraryRow> rows;
    std::uint64_t id = 0;
    std::uint64_t offset = 0;
    for (int i = 0; i < 4000; ++i) {
        // Steps of every size, both directions, aligned and not.
        const int shift = static_cast<int>(random() % 40);
        // The shift runs from 24 to 63, so a step has between 1 and 40 random bits and the shift
        // count never reaches 64, which would be undefined. Every seventh row takes off up to 299,
        // which can turn a small step backwards; unsigned arithmetic wraps, so that is well
        // defined.
        id += (random() >> (64 - shift - 1)) - (i % 7 == 0 ? (random() % 300) : 0);
        // Every fifth row jumps to an offset of arbitrary size; the others move on by less than
        // 70000. Even rows are rounded down to a multiple of 8 to allow scaling. The mask is
        // widened to 64 bits before it is inverted, or its upper half would be zero and clear the
        // top of the offset.
        offset = i % 5 == 0 ? random() >> (random() % 64)
                            : (offset + (random() % 70000)) & ~std::uint64_t{ i % 2 == 0 ? 7u : 0u };
        rows.push_back({ id, offset });
    }
    // 8 and 4 allow scaled offsets, 3 is no power of two, and 0 must not be divided by. The rows
    // have to survive all four.
    for (const std::uint32_t pointerSize : { 8u, 4u, 3u, 0u }) {
        const auto file = sim::EncodeLibrary(rows, k70, "SimHost", pointerSize);
        const REL::Version expected{ 1, 14, 70, 0 };
        auto opened = REL::database::open(file, &expected);
        ASSERT_EQ(opened.error, REL::database::status_t::none);
        // Has to hold before the loop below, which indexes decoded and rows with the same i.
        ASSERT_EQ(opened.header.addressCount, rows.size());
        std::vector<REL::database::entry_t> decoded(rows.size());
        const auto unpacked = REL::database::unpack(opened.entries, opened.header.pointerSize, decoded);
        ASSERT_EQ(unpacked.status, REL::database::status_t::none) << pointerSize;
        // unpack advances the reader, so nothing may be left once the last row is decoded: the
        // encoder wrote no stray bytes.
        EXPECT_EQ(opened.entries.remaining(), 0u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(decoded[i].id, rows[i].id) << i;
            ASSERT_EQ(decoded[i].offset, rows[i].offset) << i;
        }
    }
}

// The flag selects between the plain name, which is also the one AddressLibraryCheckName gives,
// and the name with a further -1.
TEST(SimLibraryEncoder, FileNamesByPlatform)
{
    EXPECT_EQ(sim::LibraryFileName(k74, true), "versionlib-1-14-74-0.bin");
    EXPECT_EQ(sim::LibraryFileName(k70, false), "versionlib-1-14-70-0-1.bin");
}

// Each refusal of the scenario's address-library file and of an ini edit, tripped by the value that breaks its rule.
TEST(SimScenarioFiles, EachValueAFileCannotBeMadeOfIsRefused)
{
    // Turns a ScenarioError into its text and a normal return into an empty string, so both
    // outcomes fit one table. An exception of another type passes through and fails the test.
    const auto refusal = [](const std::function<void()>& a_make) {
        try {
            a_make();
        } catch (const sim::ScenarioError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const auto library = [&](const sim::json& a_desc) {
        return refusal([&] { (void)sim::BuildLibraryFile(a_desc, {}, k70, true); });
    };
    // The extra braces around a patch make an array holding one object. Offset 100000 lies past
    // the end of the file, and "0" is half a byte. The last row is the control: one byte at offset
    // 0 is accepted, so the refusals above come from their values and not from patching as such.
    const std::vector<std::pair<sim::json, std::string>> cases = {
        { { { "mode", "lost" } }, "unknown address-library mode \"lost\"" },
        { { { "mode", "given" }, { "hex", "zz" } }, "the given address library is neither hexadecimal nor base64" },
        { { { "mode", "mismatched" }, { "version", "1.2" } },
            "addressLibrary.version is not a version A.B.C.D: \"1.2\"" },
        { { { "patch", { { { "at", 100000 }, { "hex", "00" } } } } },
            "an address-library patch is not hexadecimal or does not lie inside the file: "
            "{\"at\":100000,\"hex\":\"00\"}" },
        { { { "patch", { { { "at", 0 }, { "hex", "0" } } } } },
            "an address-library patch is not hexadecimal or does not lie inside the file: {\"at\":0,\"hex\":\"0\"}" },
        { { { "patch", { { { "at", 0 }, { "hex", "00" } } } } }, "" },
    };
    for (const auto& [desc, error] : cases) {
        EXPECT_EQ(library(desc), error) << desc.dump();
    }

    // Refused before anything is written: the folder named stays absent.
    const auto ini =
        std::filesystem::temp_directory_path() / ("sim-ini-" + std::to_string(::getpid())) / "Brevanth.ini";
    // "replace" takes exactly two strings, and the old text must not be empty, as an empty text
    // has no definite place in the file. A key that is not known is refused with the list of those
    // that are.
    const std::vector<std::pair<sim::json, std::string>> edits = {
        { { { "hex", "zz" } }, "an ini event's \"hex\" is not hexadecimal" },
        { { { "replace", { "bLogging=1" } } }, "\"replace\" takes [old text, new text]" },
        { { { "replace", { "", "x" } } }, "\"replace\" takes [old text, new text]" },
        { { { "append", "x" } }, "an ini event needs \"text\", \"hex\", \"delete\", \"directory\" or \"replace\"" },
    };
    for (const auto& [edit, error] : edits) {
        EXPECT_EQ(refusal([&] { (void)sim::EditIni(ini, edit); }), error) << edit.dump();
    }
    // Looks at the folder rather than the file, so that creating the directory too early would
    // also show. The process id in its name keeps runs at the same time apart.
    EXPECT_FALSE(std::filesystem::exists(ini.parent_path()));
}
