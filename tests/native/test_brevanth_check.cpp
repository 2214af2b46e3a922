// brevanth-check's pure parts: the extender's record checks, the profile-file rules, the PE reader
// on hand-built images, and the resolved identifiers against the operation table.

#include "ExtenderRules.h"
#include "GameSupport.h"
#include "PEFile.h"
#include "ProfileText.h"
#include "RE/Ops.h"
#include "REL/ShownText.h"
#include "RuntimesText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using check::PEFile;

namespace
{
    // A small 64-bit image: headers, then one section ".rsrc" at 0x1000 (file offset 0x200)
    // holding the data of a_rsrc (laid out by the caller relative to the section's start).
    struct Image
    {
        // The section's address and its file offset differ, so a reader that skips the conversion
        // lands on the wrong bytes: address 0x1058 is file offset 0x258.
        static constexpr std::uint32_t kSectionRva = 0x1000;
        static constexpr std::uint32_t kSectionFile = 0x200;

        // Starts as 0x200 zero bytes, so a header field the constructor doesn't set reads as 0.
        // The machine field is one of these until a test writes it.
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSectionFile, 0);

        // Writes a value at an absolute file offset, growing the image when the value would pass
        // its end. The copy goes through memcpy because an offset needn't suit the type's
        // alignment. Tests also call it after construction to patch single header fields.
        template <class T>
        void put(std::size_t a_at, T a_value)
        {
            if (bytes.size() < a_at + sizeof(T)) {
                bytes.resize(a_at + sizeof(T));
            }
            std::memcpy(bytes.data() + a_at, &a_value, sizeof(T));
        }

        // a_directory: 0 export, 2 resource; both point into the one section.
        Image(const std::vector<std::uint8_t>& a_section, std::size_t a_directory, std::uint32_t a_directoryOffset = 0)
        {
            constexpr std::size_t nt = 0x40;
            constexpr std::size_t optional = nt + 0x18;
            // The size of a 64-bit optional header with all its directories: 112 bytes of fields
            // and 16 entries of 8 bytes. The section header is looked for right behind it, so this
            // size and the directory count must agree.
            constexpr std::uint16_t optionalSize = 240;
            put<std::uint32_t>(0x3C, nt);
            put<std::uint32_t>(nt, 0x00004550);
            put<std::uint16_t>(nt + 6, 1);
            put<std::uint16_t>(nt + 0x14, optionalSize);
            put<std::uint16_t>(optional, 0x20B);
            put<std::uint32_t>(optional + 56, 0x3000);
            put<std::uint32_t>(optional + 108, 16);
            put<std::uint32_t>(optional + 112 + a_directory * 8, kSectionRva + a_directoryOffset);
            // The directory is given the size of the whole section, whatever its offset. For an
            // export directory this puts each exported address inside the directory's own range,
            // which is how a forwarder is told from an object, so the loader test shrinks the size
            // first.
            put<std::uint32_t>(optional + 112 + a_directory * 8 + 4, static_cast<std::uint32_t>(a_section.size()));
            const std::size_t section = optional + optionalSize;
            // Copies the five letters without their 0; the rest of the 8-byte name field is
            // already zero.
            std::memcpy(bytes.data() + section, ".rsrc", 5);
            put<std::uint32_t>(section + 8, static_cast<std::uint32_t>(a_section.size()));
            put<std::uint32_t>(section + 12, kSectionRva);
            put<std::uint32_t>(section + 16, static_cast<std::uint32_t>(a_section.size()));
            put<std::uint32_t>(section + 20, kSectionFile);
            // The section's data must begin exactly at kSectionFile, where its header says it
            // does. This holds the headers to that length before the data is appended.
            bytes.resize(kSectionFile);
            bytes.insert(bytes.end(), a_section.begin(), a_section.end());
        }
    };

    // Appends values one after another to a growing buffer, in the byte order of the machine
    // running the test. Offsets are therefore counted from the start of the buffer, and a caller
    // that embeds the result elsewhere must keep it aligned there.
    struct Writer
    {
        std::vector<std::uint8_t> out;

        template <class T>
        void put(T a_value)
        {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&a_value);
            out.insert(out.end(), p, p + sizeof(T));
        }
        // Writes UTF-16 text with a closing 0, which the version block's key and value both need.
        void text(std::u16string_view a_text)
        {
            for (const auto c : a_text) {
                put<char16_t>(c);
            }
            put<char16_t>(0);
        }
        // Pads with zeros to the next multiple of 4: 30 becomes 32, and 32 stays 32. It rounds
        // relative to this buffer's start, so a nested block keeps its alignment as long as its
        // parent aligns before inserting it.
        void align() { out.resize((out.size() + 3) & ~std::size_t{ 3 }); }
    };

    // A version block: length, value length, type, key, value, children.
    std::vector<std::uint8_t> block(std::u16string_view a_key, std::u16string_view a_value,
        const std::vector<std::vector<std::uint8_t>>& a_children = {})
    {
        Writer w;
        // A placeholder for the block's length, which is known once the children are in and is
        // written over at the end.
        w.put<std::uint16_t>(0);
        w.put<std::uint16_t>(static_cast<std::uint16_t>(a_value.empty() ? 0 : a_value.size() + 1));
        w.put<std::uint16_t>(1);
        w.text(a_key);
        // The value, or the first child, starts at the next 4-byte boundary after the key. For
        // "FileVersion" the header and key take 6 + 24 = 30 bytes, so the value starts at 32.
        w.align();
        if (!a_value.empty()) {
            w.text(a_value);
            w.align();
        }
        for (const auto& child : a_children) {
            w.out.insert(w.out.end(), child.begin(), child.end());
            w.align();
        }
        // The length covers the header, key, value, children and the padding after the last child,
        // so adding it to a block's start gives the start of its next sibling.
        const auto length = static_cast<std::uint16_t>(w.out.size());
        std::memcpy(w.out.data(), &length, 2);
        return w.out;
    }

    // The resource tree (type 16, name 1, language 0x409) leading to a_version.
    std::vector<std::uint8_t> resources(const std::vector<std::uint8_t>& a_version)
    {
        Writer w;
        // One level of the tree: a 16-byte directory header announcing no named entries and one
        // numbered entry, then that entry of 8 bytes. Each level thus takes 24 bytes, which the
        // fixed offsets below rely on.
        const auto directory = [&](std::uint32_t a_id, std::uint32_t a_target) {
            for (int i = 0; i < 3; ++i) {
                w.put<std::uint32_t>(0);
            }
            w.put<std::uint16_t>(0);
            w.put<std::uint16_t>(1);
            w.put<std::uint32_t>(a_id);
            w.put<std::uint32_t>(a_target);
        };
        // The high bit marks a target that is another directory. Targets count from the start of
        // the resource section: the three levels lie at 0, 24 and 48, and the last one points
        // without the bit to the data entry at 72.
        directory(16, 0x80000000 | 24);
        directory(1, 0x80000000 | 48);
        directory(0x409, 72);
        // Unlike the targets above, a data entry holds an address in the loaded image, hence the
        // added section address. The entry's 16 bytes run from 72 to 88, where the version block
        // begins.
        w.put<std::uint32_t>(Image::kSectionRva + 88);  // data entry: address, size, code page, reserved
        w.put<std::uint32_t>(static_cast<std::uint32_t>(a_version.size()));
        w.put<std::uint32_t>(0);
        w.put<std::uint32_t>(0);
        w.out.insert(w.out.end(), a_version.begin(), a_version.end());
        return w.out;
    }

    // Nests one string table in the usual version layout. "FileVersion" is put first with a
    // different value, so a reader must step over a sibling by its length and can't pass by taking
    // the first string it meets.
    std::vector<std::uint8_t> version_info(
        std::u16string_view a_table, std::u16string_view a_key, std::u16string_view a_text)
    {
        return block(u"VS_VERSION_INFO", {},
            { block(u"StringFileInfo", {},
                { block(a_table, {}, { block(u"FileVersion", u"9.9.9.9"), block(a_key, a_text) }) }) });
    }
}

// Each record, changed from the shipped one, against the extender's checks in their order: the
// first failing one names the refusal.
TEST(CheckExtenderRules, TheFirstFailingCheckIsTheRefusal)
{
    constexpr REL::Version running{ 1, 14, 70, 0 };
    // A version that differs from the running one, used to fill lists that must not match.
    constexpr std::uint32_t other = REL::Version{ 1, 14, 74, 0 }.pack();
    // One change to a fresh record and what the judge must report for it. An empty refusal means
    // the record is accepted. The independent and lists values are checked for refused records
    // too, so the judge has to work them out even when an earlier check already failed.
    struct record_case
    {
        const char* what;
        std::function<void(SFSE::PluginVersionData&)> change;
        bool libraryPresent;
        std::string_view refusal;
        bool independent;
        bool lists;
    };
    // Makes a list of a single version: clearing every slot first removes the shipped entries,
    // which would otherwise still match the running game.
    const auto only = [](std::uint32_t a_packed) {
        return [a_packed](SFSE::PluginVersionData& r) {
            std::fill(std::begin(r.compatibleRuntimes), std::end(r.compatibleRuntimes), 0u);
            r.compatibleRuntimes[0] = a_packed;
        };
    };
    // Applies two changes in order, so the second wins if both touch the same field. The changes
    // are captured by copy because the resulting function outlives this call.
    const auto both = [](auto a_first, auto a_second) {
        return [=](SFSE::PluginVersionData& r) { a_first(r), a_second(r); };
    };
    // Replaces the whole field, not just one bit: setting the address flags to 1 also clears the
    // address-library bit.
    const auto set = [](std::uint32_t SFSE::PluginVersionData::*a_field, std::uint32_t a_value) {
        return [=](SFSE::PluginVersionData& r) { r.*a_field = a_value; };
    };
    const auto unnamed = [](SFSE::PluginVersionData& r) { r.displayName[0] = 0; };
    // Leaves the address flags as shipped. The record still asks for the address library, and
    // loses its independence through the structure flags alone.
    const auto notIndependent = set(&SFSE::PluginVersionData::structureFlags, 2);
    // Order is tested by breaking two things at once: version and name report the version, file
    // and list report the file, list and extender version report the list. A check that is moved
    // or added needs such a pair, since a record with one fault gives the same refusal in any
    // order.
    const record_case cases[] = {
        { "the shipped record", [](SFSE::PluginVersionData&) {}, true, {}, true, true },
        { "record version 2 is read like 1", set(&SFSE::PluginVersionData::recordVersion, 2), true, {}, true, true },
        { "record version 0", set(&SFSE::PluginVersionData::recordVersion, 0), true, check::kBadVersionData, true,
            true },
        { "no name", unnamed, true, check::kNoName, true, true },
        { "bad version data comes before no name", both(set(&SFSE::PluginVersionData::recordVersion, 0), unnamed), true,
            check::kBadVersionData, true, true },
        { "no address library file", [](SFSE::PluginVersionData&) {}, false, check::kAddressLibraryMissing, true,
            true },
        { "no file, no list of this version: the file comes first", both(notIndependent, only(other)), false,
            check::kAddressLibraryMissing, false, false },
        { "without the address-library bit the file is not looked for", set(&SFSE::PluginVersionData::addressFlags, 1),
            false, {}, true, true },
        { "address bit 0 alone is independent", both(set(&SFSE::PluginVersionData::addressFlags, 1), only(other)), true,
            {}, true, false },
        { "an independent record's list is not consulted", only(other), true, {}, true, false },
        { "structure bit 0 alone is independent", both(set(&SFSE::PluginVersionData::structureFlags, 1), only(other)),
            true, {}, true, false },
        { "structure bit 1 is not independent", both(notIndependent, only(other)), true, check::kIncompatibleRuntime,
            false, false },
        { "address bit 2 is not independent", both(set(&SFSE::PluginVersionData::addressFlags, 4), only(other)), true,
            check::kIncompatibleRuntime, false, false },
        { "breaking reserved bits undo independence", both(set(&SFSE::PluginVersionData::reservedB, 1), only(other)),
            true, check::kIncompatibleRuntime, false, false },
        { "a dependent record that lists the version", notIndependent, true, {}, false, true },
        { "the list ends at its first 0",
            both(notIndependent,
                [&](SFSE::PluginVersionData& r) { only(0)(r), r.compatibleRuntimes[1] = running.pack(); }),
            true, check::kIncompatibleRuntime, false, false },
        { "a list of sixteen, the last one running",
            both(notIndependent,
                [&](SFSE::PluginVersionData& r) {
                    // With all sixteen slots filled there is no 0 to end the list, so the search
                    // has to stop at the array's size and still look at the last slot.
                    std::fill(std::begin(r.compatibleRuntimes), std::end(r.compatibleRuntimes), other);
                    r.compatibleRuntimes[15] = running.pack();
                }),
            true, {}, false, true },
        { "another build of the version is another version",
            both(notIndependent, only(REL::Version{ 1, 14, 70, 1 }.pack())), true, check::kIncompatibleRuntime, false,
            false },
        { "the extender's own version is enough", set(&SFSE::PluginVersionData::hostVersion, check::kExtenderVersion),
            true, {}, true, true },
        { "a newer extender", set(&SFSE::PluginVersionData::hostVersion, check::kExtenderVersion + 1), true,
            check::kNeedsNewerExtender, true, true },
        { "a newer extender comes after the list",
            both(both(notIndependent, only(other)), set(&SFSE::PluginVersionData::hostVersion, 0xFFFFFFFF)), true,
            check::kIncompatibleRuntime, false, false },
    };
    for (const auto& c : cases) {
        // Each case starts from a new record, so changes don't carry over from one case to the
        // next.
        auto record = MakeVersionRecord();
        c.change(record);
        const auto found = check::judge_record(record, running, c.libraryPresent);
        EXPECT_EQ(found.refusal(), c.refusal) << c.what;
        EXPECT_EQ(std::tie(found.independent, found.listsRunning), std::tie(c.independent, c.lists)) << c.what;
    }
}

// The name is read with its last byte forced to 0: a full field is cut, never read past.
TEST(CheckExtenderRules, TheNameEndsAtTheFieldsLastByte)
{
    auto record = MakeVersionRecord();
    std::fill(std::begin(record.displayName), std::end(record.displayName), 'N');
    // A non-zero byte in another text field, which would show up in the name if the read ran on
    // into it. The expected name has 255 letters because the field's last byte is taken as its
    // end.
    record.author[0] = 'A';
    const auto found = check::judge_record(record, REL::Version{ 1, 14, 70, 0 }, true);
    EXPECT_EQ(found.name, std::string(255, 'N'));
    EXPECT_TRUE(found.refusal().empty());
    record.displayName[0] = 0;
    EXPECT_EQ(check::judge_record(record, REL::Version{ 1, 14, 70, 0 }, true).refusal(), check::kNoName);
}

// Ties the extender's file name, the rules that go with its game version and the resulting verdict
// together. The name must have exactly three numbers between the prefix and ".dll"; the version
// read from it gets build 0.
TEST(CheckGameSupport, TheExtendersFileNamesItsGameAndThe115RulesBindTheRecordToItsList)
{
    EXPECT_EQ(check::served_game("sfse_1_15_222.dll"), (REL::Version{ 1, 15, 222, 0 }));
    EXPECT_EQ(check::served_game("sfse_1_14_70.dll"), (REL::Version{ 1, 14, 70, 0 }));
    for (const auto* bad : { "sfse_loader.exe", "sfse_1_15.dll", "sfse_1_15_222_1.dll", "sfse_1_x_222.dll",
             "sfse_1_15_222.dll.bak", "sfse__.dll" }) {
        EXPECT_FALSE(check::served_game(bad)) << bad;
    }
    // The rules change between 1.14.74 and 1.15.216, and the later cases depend on which side a
    // game falls.
    EXPECT_TRUE(check::newer_record_rules({ 1, 15, 216, 0 }));
    EXPECT_FALSE(check::newer_record_rules({ 1, 14, 74, 0 }));

    const auto folder = std::filesystem::temp_directory_path() / "brevanth-game-support";
    std::filesystem::create_directories(folder);
    // One zero byte is enough, because the judgement takes the version from the file's name. The
    // stream is a temporary, so the file is closed before the folder is read.
    std::ofstream(folder / "sfse_1_15_222.dll").put('\0');
    const auto record = MakeVersionRecord();
    // The shipped record is accepted by the older rules as independent, but here it lists neither
    // 1.15.222 nor carries the newer independence flag, so it must be refused.
    const auto unsupported = check::judge_game_support(folder, { 1, 15, 222, 0 }, record);
    EXPECT_FALSE(unsupported.supported);
    EXPECT_EQ(unsupported.extenderFile, "sfse_1_15_222.dll");
    EXPECT_EQ(unsupported.verdict,
        "Brevanth 3.0 is made for game versions 1.14.70 and 1.14.74; this game is 1.15.222, and its script extender "
        "will not load Brevanth");
    // The full text opens with the same words as the short verdict, then names the file and the
    // rules, so the two can't drift apart.
    EXPECT_TRUE(unsupported.text.starts_with(
        unsupported.verdict + " (sfse_1_15_222.dll reads its record by the rules of the 1.15 games): "));
    // The folder still holds just the 1.15.222 file; a listed 1.14 game is supported without a
    // matching file.
    EXPECT_TRUE(check::judge_game_support(folder, { 1, 14, 74, 0 }, record).supported);
    // A record that lists the game, or is independent by the newer rules (AddressLibraryV2), is supported.
    auto listing = record;
    // The shipped list fills slots 0 and 1, so slot 2 extends it without leaving a 0 in between,
    // which would end the list early.
    listing.compatibleRuntimes[2] = REL::Version{ 1, 15, 222, 0 }.pack();
    EXPECT_TRUE(check::judge_game_support(folder, { 1, 15, 222, 0 }, listing).supported);
    auto v2 = record;
    // The same value 4 makes a record dependent under the older rules, as the refusal cases above
    // show. Here it grants independence, so the flag can't be read without knowing the game
    // version.
    v2.addressFlags = 4;
    EXPECT_TRUE(check::judge_game_support(folder, { 1, 15, 222, 0 }, v2).supported);
    std::filesystem::remove_all(folder);
}

// The game versions a record lists, up to its first 0, in the one list form every text uses.
TEST(CheckGameSupport, ARecordsGameVersionsAsAList)
{
    struct Case
    {
        std::vector<REL::Version> listed;
        std::string asRelease;   // with "and"
        std::string withBuilds;  // with "or"
    };
    const std::vector<Case> cases{
        { {}, "no game version", "no game version" },
        { { { 1, 14, 70, 0 } }, "1.14.70", "1.14.70.0" },
        { { { 1, 14, 70, 0 }, { 1, 14, 74, 0 } }, "1.14.70 and 1.14.74", "1.14.70.0 or 1.14.74.0" },
        { { { 1, 14, 70, 0 }, { 1, 14, 74, 0 }, { 1, 15, 222, 3 } }, "1.14.70, 1.14.74 and 1.15.222",
            "1.14.70.0, 1.14.74.0 or 1.15.222.3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asRelease);
        SFSE::PluginVersionData record{};
        for (std::size_t i = 0; i < c.listed.size(); ++i) {
            record.compatibleRuntimes[i] = c.listed[i].pack();
        }
        // Slot size() stays 0 and ends the list, and this version goes one slot further on. With
        // two listed versions, slot 2 is 0 and slot 3 holds 1.16.0, which neither the text nor the
        // look-up may report.
        record.compatibleRuntimes[c.listed.size() + 1] = REL::Version{ 1, 16, 0, 0 }.pack();  // after the first 0
        EXPECT_EQ(Brevanth::RuntimesText(record), c.asRelease);
        // The second form supplies its own formatter and joining word; the default drops the build
        // number and joins with "and".
        EXPECT_EQ(Brevanth::RuntimesText(
                      record, [](const REL::Version& a_version) { return a_version.string(); }, "or"),
            c.withBuilds);
        // 1.14.74 is the second version in the cases that have it, so it is listed exactly when
        // there are two or more.
        EXPECT_EQ(Brevanth::ListsRuntime(record, { 1, 14, 74, 0 }), c.listed.size() >= 2);
        EXPECT_FALSE(Brevanth::ListsRuntime(record, { 1, 16, 0, 0 }));
    }
}

// Each game version's releases, named in the advice, and the record's required version judged
// against the installed extender's.
TEST(CheckExtenderRules, TheReleasesAndTheInstalledExtendersVersion)
{
    struct Case
    {
        REL::Version game;
        std::string releases;
        std::string file;
    };
    // 1.13.61 has no known release and gives an empty text, yet its file name is still formed.
    // Reading each name back must return the version it was made from.
    for (const auto& [game, releases, file] :
        { Case{ { 1, 14, 70, 0 }, "0.2.13, 0.2.14 or 0.2.15", "sfse_1_14_70.dll" },
            Case{ { 1, 14, 74, 0 }, "0.2.16", "sfse_1_14_74.dll" },
            Case{ { 1, 15, 216, 0 }, "0.2.17", "sfse_1_15_216.dll" },
            Case{ { 1, 15, 222, 0 }, "0.2.18", "sfse_1_15_222.dll" },
            Case{ { 1, 13, 61, 0 }, "", "sfse_1_13_61.dll" } }) {
        EXPECT_EQ(check::releases_for(game), releases) << file;
        EXPECT_EQ(check::extender_file(game), file);
        EXPECT_EQ(check::served_game(file), game);
    }
    const auto record = MakeVersionRecord();  // asks for 0.2.13.0
    const REL::Version running{ 1, 14, 70, 0 };
    // An installed version equal to the required one is enough: 0.2.12 is refused, 0.2.13 and
    // 0.2.15 are not.
    for (const auto& [installed, refused] : { std::pair{ REL::Version{ 0, 2, 12, 0 }, true },
             std::pair{ REL::Version{ 0, 2, 13, 0 }, false }, std::pair{ REL::Version{ 0, 2, 15, 0 }, false } }) {
        EXPECT_EQ(check::judge_record(record, running, true, false, installed.pack()).needsNewerExtender, refused)
            << installed.string();
    }
}

TEST(CheckExtenderRules, TheLibraryFileIsTheSteamNameWithBuildZero)
{
    EXPECT_EQ(check::address_library_file_name(REL::Version{ 1, 14, 70, 0 }), "versionlib-1-14-70-0.bin");
    EXPECT_EQ(check::address_library_file_name(REL::Version{ 1, 14, 74, 3 }), "versionlib-1-14-74-0.bin");
}

TEST(CheckPEFile, ProductVersionFromTheVersionResource)
{
    struct version_case
    {
        std::u16string table, key, text;
        std::optional<std::u16string> expected;
    };
    const version_case cases[] = {
        { u"040904B0", u"ProductVersion", u"1.14.70.0", u"1.14.70.0" },
        // Keys are compared without case, as the version API compares them.
        { u"040904b0", u"productversion", u"1.2.3", u"1.2.3" },
        // Another language's table is not the one the plugin asks for.
        { u"040704B0", u"ProductVersion", u"1.14.70.0", std::nullopt },
        { u"040904B0", u"ProductVersions", u"1.14.70.0", std::nullopt },
    };
    for (const auto& c : cases) {
        const Image image(resources(version_info(c.table, c.key, c.text)), 2);
        const auto file = PEFile::parse(image.bytes);
        // Ends the test here if parsing failed, before the empty result would be dereferenced.
        ASSERT_TRUE(file);
        EXPECT_EQ(file->product_version(), c.expected);
    }
}

// Damages read as the version API reads them: a value cut at its length, blocks walked by their
// lengths but found by their keys, the resource only under type 16 and name 1.
TEST(CheckPEFile, ProductVersionFollowsTheVersionApi)
{
    const Image image(resources(version_info(u"040904B0", u"ProductVersion", u"1.14.70.0")), 2);
    // Finds a block by the bytes of its key and steps back over the three 16-bit header fields to
    // the block's start. It takes the first match, so the key must be present and its text must
    // not occur earlier in the image.
    const auto find = [&](std::u16string_view a_key) {
        const auto* key = reinterpret_cast<const std::uint8_t*>(a_key.data());
        const auto at = std::search(image.bytes.begin(), image.bytes.end(), key, key + a_key.size() * 2);
        return static_cast<std::size_t>(at - image.bytes.begin()) - 6;  // the block's header
    };
    const auto root = find(u"VS_VERSION_INFO");
    const auto table = find(u"040904B0");
    const auto product = find(u"ProductVersion");
    // The second directory starts at 24 and its single entry follows the 16-byte header, so this
    // is the file offset of the resource's name number.
    const std::size_t nameEntry = Image::kSectionFile + 24 + 16;
    // Overwrites the low bytes of a value at one file offset: 2 bytes for a version block's
    // fields, 4 for the resource tree's.
    struct damage_case
    {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        std::size_t size;
        std::optional<std::u16string> expected;
    };
    // Offsets +0, +2 and +4 in a block are length, value length and type. The table really takes
    // 24 + 48 + 56 = 128 bytes, so 0x101 claims more than there is and the search must still find
    // the key. A root value length of 2 moves the place where children are expected into the first
    // child. A 16-bit block has no type field, so 0x20 there reads as the first letter of its key.
    const damage_case cases[] = {
        { "value length 0", product + 2, 0, 2, u"" },
        { "value length 5", product + 2, 5, 2, u"1.14." },
        { "value length 200", product + 2, 200, 2, u"1.14.70.0" },
        { "a found block's own length 0", product, 0, 2, u"1.14.70.0" },
        { "a table of length 0 has no children", table, 0, 2, std::nullopt },
        { "an odd table length", table, 0x101, 2, u"1.14.70.0" },
        { "a root value before the children", root + 2, 2, 2, std::nullopt },
        { "a 16-bit root", root + 4, 0x20, 2, std::nullopt },
        { "name 2", nameEntry, 2, 4, std::nullopt },
        { "a resource of 52 bytes gives no buffer", Image::kSectionFile + 76, 52, 4, std::nullopt },
    };
    for (const auto& c : cases) {
        // The damage goes into a copy, so the offsets found above stay valid for every case.
        auto bytes = image.bytes;
        std::memcpy(bytes.data() + c.at, &c.value, c.size);
        const auto file = PEFile::parse(bytes);
        ASSERT_TRUE(file) << c.what;
        EXPECT_EQ(file->product_version(), c.expected) << c.what;
    }
}

// Cut anywhere, an image never reads outside its bytes (the sanitizers watch) and answers no version.
TEST(CheckPEFile, ACutImageAnswersNothing)
{
    const Image image(resources(version_info(u"040904B0", u"ProductVersion", u"1.14.70.0")), 2);
    // Tries every shorter length, 0 to 803. At 803 just the last byte of the closing 0 is gone and
    // the text is whole, yet the version must not be returned, since the resource then reaches
    // past the end of the file.
    for (std::size_t size = 0; size < image.bytes.size(); ++size) {
        // A copy of exactly the cut size puts the buffer's end at the cut, so a read one byte too
        // far is caught.
        const std::vector<std::uint8_t> cut(
            image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const auto file = PEFile::parse(cut);
        if (file) {
            EXPECT_NE(file->product_version(), std::u16string(u"1.14.70.0")) << size;
        }
    }
    // Here the header offset at 0x3C reads as 0xFFFFFFFF, so adding to it must not wrap round to a
    // place inside the file.
    EXPECT_FALSE(PEFile::parse(std::vector<std::uint8_t>(64, 0xFF)));
}

TEST(CheckPEFile, ExportedObject)
{
    // Export directory at 0, then the function and name tables, the name and the object.
    Writer w;
    w.out.resize(40);
    // Sets a 32-bit field of the export directory. Field 20, the number of functions, stays 0, so
    // the look-ups tested below can't depend on it.
    const auto at = [&](std::size_t a_field, std::uint32_t a_value) {
        std::memcpy(w.out.data() + a_field, &a_value, 4);
    };
    at(24, 1);                                      // one name
    at(28, Image::kSectionRva + 40);                // functions
    at(32, Image::kSectionRva + 44);                // names
    at(36, Image::kSectionRva + 48);                // ordinals
    w.put<std::uint32_t>(Image::kSectionRva + 72);  // function 0: the object
    w.put<std::uint32_t>(Image::kSectionRva + 52);  // name 0
    // The first 0 is the ordinal that leads from name 0 to function 0. The second is padding,
    // which brings the name to offset 52.
    w.put<std::uint16_t>(0);
    w.put<std::uint16_t>(0);
    for (const char c : std::string_view("SFSEPlugin_Version")) {
        w.put(c);
    }
    w.put('\0');
    // The name and its 0 end at 52 + 19 = 71; one more byte puts the object at 72, where function
    // 0 points.
    w.out.resize(72);
    // The counter is a one-byte type because put writes as many bytes as its argument has; an int
    // would make the object four times as long.
    for (std::uint8_t i = 0; i < 8; ++i) {
        w.put(i);
    }
    Image image(w.out, 0);
    image.put<std::uint16_t>(0x44, 0xAA64);  // the file header's machine
    const auto file = PEFile::parse(image.bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->machine(), 0xAA64);
    const auto object = file->exported("SFSEPlugin_Version", 8);
    ASSERT_TRUE(object);
    EXPECT_EQ(std::vector<std::uint8_t>(object->begin(), object->end()),
        (std::vector<std::uint8_t>{ 0, 1, 2, 3, 4, 5, 6, 7 }));
    // The object's 8 bytes run from 72 to the section's end at 80, so asking for 8 just fits and 9
    // does not.
    EXPECT_FALSE(file->exported("SFSEPlugin_Version", 9)) << "the object would run past the file";
    EXPECT_FALSE(file->exported("SFSEPlugin_Load", 1));
    EXPECT_FALSE(file->exported("SFSEPlugin", 1)) << "a name is matched whole";

    // The loader's look-up: a binary search in 32-bit signed bounds, no forwarder.
    image.put<std::uint32_t>(0x58 + 112 + 4, 40);  // the export directory's size: its own 40 bytes
    // Changes one 32-bit field, counted from the section's start, in a copy of the image. Offset
    // 24 is the number of names and offset 40 is the address of function 0.
    const auto loader = [&](std::size_t a_at, std::uint32_t a_value) {
        auto bytes = image.bytes;
        std::memcpy(bytes.data() + Image::kSectionFile + a_at, &a_value, 4);
        return PEFile::parse(bytes)->loader_finds("SFSEPlugin_Version");
    };
    EXPECT_TRUE(loader(24, 1));
    EXPECT_FALSE(PEFile::parse(image.bytes)->loader_finds("SFSEPlugin_Load"));
    // As a signed number the count is -1, so the upper bound starts below the lower one and the
    // search loop doesn't run.
    EXPECT_FALSE(loader(24, 0xFFFFFFFF)) << "a count of 0xFFFFFFFF searches nothing";
    EXPECT_FALSE(loader(40, Image::kSectionRva + 8)) << "an address inside the export directory forwards";
    // A zero address marks an empty slot in the function table, so a matching name isn't enough.
    EXPECT_FALSE(loader(40, 0));
}

// What GetPrivateProfileStringA gives for a key under each rule of Wine's profile functions (the
// Wine tests check the same against the plugin).
TEST(CheckProfile, ValuesAsTheProfileApiGivesThem)
{
    using namespace std::string_literals;
    // Writes the byte order mark and each character's two bytes by hand, so both orders come out
    // the same on any machine.
    const auto utf16 = [](std::u16string_view a_text, bool a_big = false) {
        std::string out = a_big ? "\xFE\xFF" : "\xFF\xFE";
        for (const auto c : a_text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
            out += a_big ? std::string{ high, low } : std::string{ low, high };
        }
        return out;
    };
    // The text is a std::string made partly from "s" literals, so that a NUL inside it is kept and
    // not taken as its end.
    struct profile_case
    {
        std::string text;
        const char* value;  // of bLogging in [Settings]
    };
    // An absent key and an empty value both give "". The first match decides: a bare "bLogging"
    // hides a later "bLogging=1", and a second [Settings] is not searched. Quotes come off as a
    // matching pair, so "1' keeps both. Some literals are split in two because a hex escape would
    // otherwise swallow the digit that follows it.
    const profile_case cases[] = {
        { "[Settings]\nbLogging=1\n", "1" },
        { "[settings]\n  BLOGGING = 1 \r\n", "1" },
        { "[Settings]\nbLogging=\"1\"\n", "1" },
        { "[Settings]\nbLogging='0'\n", "0" },
        { "[Settings]\nbLogging=\"1\n", "\"1" },
        { "[Settings]\nbLogging=\"1'\n", "\"1'" },
        { "[Settings]\nbLogging=\"\"\n", "" },
        { "[Settings]\nbLogging=1 ; on\n", "1 ; on" },
        { "[Settings]\nbLogging=1\nbLogging=0\n", "1" },
        { "[Settings]\nbLogging\nbLogging=1\n", "" },
        { "[Settings]\nx=1\n[Settings]\nbLogging=1\n", "" },
        { "[Other]\nbLogging=1\n", "" },
        { "bLogging=1\n[Settings]\n", "" },
        { "[Settings]\n;bLogging=1\n", "" },
        { "[Settings]\nbLogging==1\n", "=1" },
        { "[Settings\nbLogging=1\n", "" },
        { "[Settings] after\nbLogging=1\n", "1" },
        // Encodings: UTF-8 and UTF-16 by their marks, else the ANSI code page.
        { "\xEF\xBB\xBF[Settings]\nbLogging=1\n", "1" },
        { utf16(u"[Settings]\r\nbLogging=1\r\n"), "1" },
        { utf16(u"[Settings]\r\nbLogging=1\r\n", true), "1" },
        { utf16(u"[Settings]\r\nbLogging=1\r\n") + "\n", "1" },
        { "\xEF\xBB\xBF[Settings]\nbLogging=\xEF\xBC\x91\n", "1" },  // full-width one: best fit
        { "[Settings]\nbLogging=\xEF\xBC\x91\n", "\xEF\xBC\x91" },   // without the mark: three ANSI characters
        { "\xEF\xBB\xBF[Settings]\nbLogging=\xC0\xB1\n", "??" },     // an overlong form is no "1"
        { "\xEF\xBB\xBF[Settings]\nbLogging=\xE2\x91\xA0\n", "?" },  // a circled one has no byte
        // Line ends: CR alone ends a line too.
        { "[Settings]\rbLogging=1\r", "1" },
        { "\xEF\xBB\xBF[Settings]\nbLogging=\xE2\x82\x81\n", "1" },  // a subscript one: best fit
        // Blanks: 0x1A is trimmed, a no-break space or another Unicode space is not.
        { "\x1a[Settings]\nbLogging=\x1a"
          "1\x1a\n",
            "1" },
        { "[ Settings\t]\nbLogging=\v\f"
          "1\n",
            "1" },
        { "\xEF\xBB\xBF[Settings]\nbLogging=\xE3\x80\x80"
          "1\n",
            "\x3f"
            "1" },
        { "[Settings]\nbLogging=1\xA0\n", "1\xA0" },
        { "[Settings]\nbLogging=1\x1c\n", "1\x1c" },
        // A NUL ends a name and a value; a quote before it stays.
        { "[Settings]\nbLogging=1\0junk\n"s, "1" },
        { "[Settings]\nbLogging=\"1\0\"\n"s, "\"1" },
        { "[Settings]\nbLogging\0x=1\n"s, "1" },
        { "[Settings]\nbLog\0ging=1\n"s, "" },
        { "[Settings\0x]\nbLogging=1\n"s, "1" },
        { "[Sett\0ings]\nbLogging=1\n"s, "" },
        // Letters without case: A to Z only.
        { "\xEF\xBB\xBF[SETTINGS]\nbLoggIng=1\n", "1" },
        { "\xEF\xBB\xBF[Settings]\nbLogg\xC4\xB0ng=1\n", "" },
        { "\xEF\xBB\xBF[\xEF\xBC\xB3"
          "ettings]\nbLogging=1\n",
            "" },
    };
    for (const auto& c : cases) {
        const auto profile = check::Profile::read(c.text);
        EXPECT_EQ(profile.string("Settings", "bLogging"), c.value) << ::testing::PrintToString(c.text);
    }
}

// The answer stops at the buffer of 10000 bytes; quotes around a longer value stay.
TEST(CheckProfile, ALongValueIsCutAtTheBuffer)
{
    const auto long_value = [](const std::string& a_value) {
        return check::Profile::read("[Settings]\nk=" + a_value + "\n").string("Settings", "k");
    };
    // One of the 10000 bytes is taken by the closing 0, which leaves 9999 for the value.
    EXPECT_EQ(long_value(std::string(20000, 'x')), std::string(9999, 'x'));
    EXPECT_EQ(long_value("\"" + std::string(9997, 'x') + "\""), std::string(9997, 'x'));
    // The quotes come off before the cut: of 20002 bytes the answer is 9999 letters with no quote
    // in front. Cutting first would leave the opening quote and 9998 letters.
    EXPECT_EQ(long_value("\"" + std::string(20000, 'x') + "\""), std::string(9999, 'x'));
}

TEST(CheckProfile, KeysKeepTheirLinesAndWhetherALookUpSeesThem)
{
    struct seen_t
    {
        std::string section, name;
        std::size_t line;
        bool seen, value;
    };
    std::vector<seen_t> got;
    const auto profile = check::Profile::read(
        "bLogging=1\n\n[Settings]\r\nbLogging=1\rbLogging=0\nnot a key\n[Settings]\nbX=1\n",
        [&](const check::ProfileLine& k) {
            got.push_back({ check::utf8_of(k.section), check::utf8_of(k.name), k.line, k.seen, k.value.has_value() });
        });
    // Stops here if the count is wrong, since the loop below indexes the expected rows by the
    // number of keys received.
    ASSERT_EQ(got.size(), 5u);
    // Seen is false for a repeated key and for a key in a repeated section. The key before any
    // section is reported under an empty section name. A line without "=" still counts as a key,
    // but has no value.
    const seen_t expected[] = {
        { "", "bLogging", 1, true, true },
        { "Settings", "bLogging", 4, true, true },
        { "Settings", "bLogging", 5, false, true },
        { "Settings", "not a key", 6, true, false },
        { "Settings", "bX", 8, false, true },
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::tie(got[i].section, got[i].name, got[i].line, got[i].seen, got[i].value),
            std::tie(expected[i].section, expected[i].name, expected[i].line, expected[i].seen, expected[i].value))
            << i;
    }
    // A key without a value exists, which the string look-up can't show because it gives "" both
    // for this and for an absent key.
    EXPECT_TRUE(profile.has("settings", "NOT A KEY"));
    EXPECT_FALSE(profile.has("Settings", "bX"));
}

TEST(CheckShownText, ControlsAreEscapedAndLongTextsCut)
{
    // Escape sequences would act on a terminal that prints them, so control bytes are written out
    // as text, while accented and full-width letters pass unchanged.
    EXPECT_EQ(REL::shown_text("\x1b[2J\x1b]0;title\x07"), "\\x1b[2J\\x1b]0;title\\x07");
    EXPECT_EQ(REL::shown_text("caf\xC3\xA9 \xEF\xBC\x91"), "caf\xC3\xA9 \xEF\xBC\x91");
    // U+009B is a control character although its UTF-8 form has no byte below 0x20, so bytes must
    // be decoded before they are judged. The stray 0xFF and the unfinished 0xC3 are escaped as
    // single bytes.
    EXPECT_EQ(REL::shown_text("\xC2\x9B"
                              "1\xFF\xC3"),
        "\\xc2\\x9b1\\xff\\xc3");
    // Bidirectional overrides, isolates and marks reorder what follows them: "\u202Etxt.exe" shows as "exe.txt".
    EXPECT_EQ(REL::shown_text("a\xE2\x80\xAE"
                              "b\xE2\x81\xA6\xE2\x80\x8F"),
        "a\\xe2\\x80\\xaeb\\xe2\\x81\\xa6\\xe2\\x80\\x8f");
    // A cut text shows its first 4 bytes and then its full size. A text of exactly the limit is
    // left whole with no size added.
    EXPECT_EQ(REL::shown_text(std::string(52428800, '1'), 4), "1111… 52,428,800 bytes");
    EXPECT_EQ(REL::shown_text("1234", 4), "1234");
}

// The check's and the start-up's list comes from the operation table: each identifier once, its
// kind from its entry's type, the hooked function last.
TEST(CheckResolved, TheListIsTheOperationTable)
{
    std::map<std::uint64_t, REL::AddressKind> listed;
    for (const auto& resolved : RE::Ops::kResolved) {
        // The insert reports false when the identifier is already there, which is how a repeated
        // entry is noticed and named.
        EXPECT_TRUE(listed.emplace(resolved.id, resolved.kind).second) << resolved.id << " listed twice";
    }
    // One function and two data entries stand for the kinds. A look-up of an identifier that isn't
    // listed throws, which fails the test as well.
    EXPECT_EQ(listed.at(RE::Ops::GameLookupFormByID.id), REL::AddressKind::function);
    EXPECT_EQ(listed.at(RE::Ops::GamePlayerCharacter.id), REL::AddressKind::data);
    EXPECT_EQ(listed.at(RE::Ops::GameFullNameComponentType.id), REL::AddressKind::data);
    EXPECT_EQ(std::size(RE::Ops::kResolved), listed.size());
    // Holds the hooked function to the last place in the list, so new entries have to go in before
    // it.
    EXPECT_EQ(std::end(RE::Ops::kResolved)[-1].id, RE::Ops::kMenuModelSetupID);
}
