// The hooked call sites judged before anything is written: in memory by the start-up and in
// Starfield.exe by brevanth-check, with the lines and the box that name a failing one.

#include "HookSites.h"
#include "REL/PEImage.h"
#include "SiteCheck.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using Brevanth::SiteBytes;
    using Brevanth::SiteState;

    // The table test judges a site at this load address, so a target in the image is an absolute
    // address such as 0x140002000, while the section table counts from the image's start.
    constexpr std::uint64_t kBase = 0x1'4000'0000;

    // Code at [0x1000, 0x3000) (file 0x400), data at [0x4000, 0x4100) (file 0x2400); the image
    // ends at 0x6000.
    const REL::ImageLayout kLayout{ 0x6000,
        { { { '.', 't', 'e', 'x', 't' }, 0x1000, 0x2000, REL::kSectionExecute, 0x400, 0x2000 },
            { { '.', 'd', 'a', 't', 'a' }, 0x4000, 0x100, 0, 0x2400, 0x200 } } };

    // A call at image offset a_site to image offset a_target.
    SiteBytes call(std::uint64_t a_site, std::int64_t a_target, std::uint8_t a_opcode = 0xE8)
    {
        // The displacement of a near call or jump counts from the end of the five-byte
        // instruction. From 0x1100 to 0x2000 it is 0x2000 - 0x1105 = 0xEFB, stored as E8 FB 0E 00
        // 00. The target is signed so that a row can aim below the image, as with -0x10000. The
        // load address cancels out, so image offsets are enough.
        const auto displacement = static_cast<std::int32_t>(a_target - static_cast<std::int64_t>(a_site + 5));
        SiteBytes bytes{ a_opcode };
        std::memcpy(bytes.data() + 1, &displacement, sizeof(displacement));
        return bytes;
    }

    // The memory test is handed over as a plain function that gets an address and nothing else, so
    // the row's answer reaches it through this variable. It must be set before the site is judged.
    bool g_executable = false;
    bool outside(std::uint64_t) { return g_executable; }

    // One row: the five bytes at the site, what the memory test answers, and the verdict expected
    // from them. The state tells where the branch leads and the branch tells its kind; hookable
    // depends on both, since a call and a jump to the same place differ.
    struct JudgeCase : table_cases::Case
    {
        SiteBytes bytes;
        bool executableOutside;
        SiteState state;
        Brevanth::SiteBranch branch;
        bool hookable;
        bool rewritten;  // another mod's jump
    };

    // The fixture has the same name as the function under test, so inside this namespace the
    // function has to be called as Brevanth::JudgeSite.
    class JudgeSite : public ::testing::TestWithParam<JudgeCase>
    {};

    TEST_P(JudgeSite, AsTheStartUpDoes)
    {
        const auto& c = GetParam();
        g_executable = c.executableOutside;
        // The site's address and the image base go in together; their difference, 0x1100, is the
        // offset for which call() worked out the displacements in the table.
        const auto judged = Brevanth::JudgeSite(c.bytes, kBase + 0x1100, kBase, kLayout, &outside);
        EXPECT_EQ(judged.state, c.state);
        EXPECT_EQ(judged.branch, c.branch);
        EXPECT_EQ(Brevanth::Hookable(judged), c.hookable);
        EXPECT_EQ(Brevanth::RewrittenByAnotherMod(judged), c.rewritten);
    }

    constexpr auto kSite = 0x1100;
    constexpr auto kCall = Brevanth::SiteBranch::call;
    constexpr auto kJump = Brevanth::SiteBranch::jump;
    constexpr auto kNone = Brevanth::SiteBranch::none;

    // The rows walk the edges of the code, [0x1000, 0x3000): 0x2FFF is still code, while 0x3000
    // lies in the image but in no section and counts as game data, like the headers. The memory
    // test decides just for targets outside the image, such as 0x7000 behind its end at 0x6000;
    // for 0x4010 its yes changes nothing. A redirected call stays hookable, a redirected jump does
    // not.
    INSTANTIATE_TEST_SUITE_P(Table, JudgeSite,
        ::testing::Values(
            JudgeCase{ "a call into the code", call(kSite, 0x2000), false, SiteState::game_code, kCall, true, false },
            JudgeCase{ "a call to the first byte of the code", call(kSite, 0x1000), false, SiteState::game_code, kCall,
                true, false },
            JudgeCase{ "a call to the last byte of the code", call(kSite, 0x2FFF), false, SiteState::game_code, kCall,
                true, false },
            JudgeCase{ "a call one past the code", call(kSite, 0x3000), false, SiteState::into_game_data, kCall, false,
                false },
            JudgeCase{
                "a call into the data", call(kSite, 0x4010), false, SiteState::into_game_data, kCall, false, false },
            JudgeCase{
                "a call into the headers", call(kSite, 0x10), false, SiteState::into_game_data, kCall, false, false },
            JudgeCase{ "a call out of the image into executable memory", call(kSite, 0x7000), true,
                SiteState::redirected, kCall, true, false },
            JudgeCase{ "a call below the image into executable memory", call(kSite, -0x10000), true,
                SiteState::redirected, kCall, true, false },
            JudgeCase{ "a call out of the image into other memory", call(kSite, 0x7000), false, SiteState::into_no_code,
                kCall, false, false },
            JudgeCase{ "a call into the data even where memory would pass", call(kSite, 0x4010), true,
                SiteState::into_game_data, kCall, false, false },
            JudgeCase{
                "five NOPs", { 0x90, 0x90, 0x90, 0x90, 0x90 }, false, SiteState::not_a_call, kNone, false, false },
            // A jump is never hooked: only one out of the image is another mod's.
            JudgeCase{
                "a jump into the code", call(kSite, 0x2000, 0xE9), true, SiteState::game_code, kJump, false, false },
            JudgeCase{ "a jump into the data", call(kSite, 0x4010, 0xE9), true, SiteState::into_game_data, kJump, false,
                false },
            JudgeCase{ "a jump out of the image into executable memory", call(kSite, 0x7000, 0xE9), true,
                SiteState::redirected, kJump, false, true },
            JudgeCase{ "a jump below the image into executable memory", call(kSite, -0x10000, 0xE9), true,
                SiteState::redirected, kJump, false, true },
            JudgeCase{ "a jump out of the image into other memory", call(kSite, 0x7000, 0xE9), false,
                SiteState::into_no_code, kJump, false, false },
            JudgeCase{ "a call through memory (FF 15)", { 0xFF, 0x15, 0, 0, 0 }, true, SiteState::not_a_call, kNone,
                false, false }),
        table_cases::Named());

    TEST(JudgeSite, WithoutAMemoryTestNothingOutsideTheImageIsCode)
    {
        // With base 0 the site is given as an image offset and the target comes back as one too. A
        // null memory test is allowed and means that no target outside the image passes as code.
        EXPECT_EQ(Brevanth::JudgeSite(call(kSite, 0x7000), kSite, 0, kLayout, nullptr).state, SiteState::into_no_code);
        EXPECT_EQ(Brevanth::JudgeSite(call(kSite, 0x2000), kSite, 0, kLayout, nullptr).target, 0x2000u);
    }

    TEST(JudgeSite, OnlyBytesInTheCodeAreRead)
    {
        EXPECT_TRUE(Brevanth::SiteInCode(kLayout, 0x1000));
        // A site needs all five of its bytes in the code: 0x2FFB + 5 = 0x3000, exactly the end.
        EXPECT_TRUE(Brevanth::SiteInCode(kLayout, 0x2FFB));
        EXPECT_FALSE(Brevanth::SiteInCode(kLayout, 0x2FFC));  // its last byte is past the code
        EXPECT_FALSE(Brevanth::SiteInCode(kLayout, 0x4000));
    }

    // The site is an index into kHookSites, whose order is not that of the offsets: 0 is +0x1B, 1
    // is +0xE9 and 2 is +0xC7. The judgement is written out by hand, so the wording is tested
    // apart from JudgeSite.
    struct LineCase : table_cases::Case
    {
        std::size_t site;
        SiteBytes bytes;
        Brevanth::SiteJudgement judged;
        Brevanth::TargetOwner owner;
        std::string line;
    };

    class SiteErrorLine : public ::testing::TestWithParam<LineCase>
    {};

    TEST_P(SiteErrorLine, NamesTheBytesAndWhereTheyLead)
    {
        const auto& c = GetParam();
        EXPECT_EQ(Brevanth::SiteErrorText(Brevanth::kHookSites[c.site], c.bytes, c.judged, c.owner), c.line);
    }

    constexpr SiteBytes kNops{ 0x90, 0x90, 0x90, 0x90, 0x90 };
    // These bytes hold the displacement 0x2F0B, which from a site at 0x1100 leads to 0x1105 +
    // 0x2F0B = 0x4010. Rows with other targets reuse them, because the line prints the bytes as
    // they are and takes the address from the judgement.
    constexpr SiteBytes kOut{ 0xE8, 0x0B, 0x2F, 0x00, 0x00 };
    constexpr SiteBytes kJumpOut{ 0xE9, 0x0B, 0x2F, 0x00, 0x00 };
    using Kind = Brevanth::TargetOwner::Kind;

    // What a line contains depends on the state. A site outside the code shows no bytes, and one
    // that is no call shows no target. The owner appears just for a redirected jump, where an
    // empty owner reads as memory outside any module; the other rows leave it empty and their
    // lines do not mention it.
    INSTANTIATE_TEST_SUITE_P(Table, SiteErrorLine,
        ::testing::Values(LineCase{ "no call", 0, kNops, { SiteState::not_a_call }, {},
                              "the call site 138791+0x1B (IsTESNPC) holds 90 90 90 90 90: that is no call (E8)" },
            LineCase{ "a call into the data", 2, kOut, { SiteState::into_game_data, 0x140004010, kCall }, {},
                "the call site 138791+0xC7 (InitAnimations) holds E8 0B 2F 00 00: its call leads to 0x140004010, into "
                "the game's image but outside its code" },
            LineCase{ "a call into no code", 1, kOut, { SiteState::into_no_code, 0x150000000, kCall }, {},
                "the call site 138791+0xE9 (CopyEquippedArmors) holds E8 0B 2F 00 00: its call leads to 0x150000000, "
                "outside the game's image and into no committed, executable memory" },
            LineCase{ "outside the code", 0, {}, { SiteState::outside_code }, {},
                "the call site 138791+0x1B (IsTESNPC) lies outside the game's code" },
            LineCase{ "a jump into the game's code", 0, kJumpOut, { SiteState::game_code, 0x140002000, kJump }, {},
                "the call site 138791+0x1B (IsTESNPC) holds E9 0B 2F 00 00: its jump (E9) leads to 0x140002000, into "
                "the game's code" },
            LineCase{ "a jump into the data", 0, kJumpOut, { SiteState::into_game_data, 0x140004010, kJump }, {},
                "the call site 138791+0x1B (IsTESNPC) holds E9 0B 2F 00 00: its jump (E9) leads to 0x140004010, into "
                "the game's image but outside its code" },
            LineCase{ "a jump into another module", 2, kJumpOut, { SiteState::redirected, 0x130001000, kJump },
                { Kind::module, "OtherMod.dll" },
                "the call site 138791+0xC7 (InitAnimations) holds E9 0B 2F 00 00: its jump (E9) leads to 0x130001000, "
                "into OtherMod.dll: another mod has written it in place of the game's call" },
            LineCase{ "a jump into the branch pool", 2, kJumpOut, { SiteState::redirected, 0x13FFF0042, kJump },
                { Kind::branch_pool, "" },
                "the call site 138791+0xC7 (InitAnimations) holds E9 0B 2F 00 00: its jump (E9) leads to 0x13FFF0042, "
                "into the script extender's branch pool: another mod has written it in place of the game's call" },
            LineCase{ "a jump into memory of no module", 1, kJumpOut, { SiteState::redirected, 0x150000000, kJump }, {},
                "the call site 138791+0xE9 (CopyEquippedArmors) holds E9 0B 2F 00 00: its jump (E9) leads to "
                "0x150000000, into memory outside any module: another mod has written it in place of the game's "
                "call" }),
        table_cases::Named());

    // A call that leads to another mod's code can still be hooked, so its line is a notice and not
    // an error: it names the owner, but neither the bytes nor the address.
    TEST(HookSiteTexts, ARedirectedCallNamesWhereItLeads)
    {
        const auto& site = Brevanth::kHookSites[0];
        const auto line = [&](const std::string& a_where) {
            return "the call site 138791+0x1B (IsTESNPC) already calls into " + a_where +
                ", not the game's code: another mod has hooked it, and Brevanth's hook calls on to it";
        };
        EXPECT_EQ(Brevanth::SiteRedirectedText(site, { Kind::module, "OtherMod.dll" }), line("OtherMod.dll"));
        EXPECT_EQ(
            Brevanth::SiteRedirectedText(site, { Kind::branch_pool, "" }), line("the script extender's branch pool"));
        EXPECT_EQ(Brevanth::SiteRedirectedText(site, {}), line("memory outside any module"));
    }

    // The box's causes: another mod's jump first, then the game's code, by whether the plugin is
    // made for the running version.
    struct BoxCase : table_cases::Case
    {
        REL::Version running;
        // The owners of the foreign jumps found, one entry per jump, so an owner may occur twice.
        // If the list is empty, the running version decides which cause the box gives.
        std::vector<Brevanth::TargetOwner> rewrittenBy;
        std::string first;  // the first paragraph
        std::string todo;   // the third, after "What to do: ", up to the log file's sentence
    };

    class SiteBox : public ::testing::TestWithParam<BoxCase>
    {};

    TEST_P(SiteBox, NamesTheCauseAndItsFix)
    {
        const auto& c = GetParam();
        // The box has three paragraphs. The middle one and the closing sentence about the log are
        // the same in each row, so a row spells out just the cause and the advice.
        EXPECT_EQ(Brevanth::UnsupportedGameCodeText(c.running, c.rewrittenBy),
            c.first +
                "\n\nThe game goes on without Brevanth: the container menu shows your own character, as it does "
                "without Brevanth.\n\nWhat to do: " +
                c.todo + " The log file \"Brevanth - SFSE Plugin by Oskelind.log\" names what was found.");
    }

    const REL::Version k1_14_70{ 1, 14, 70, 0 };
    const REL::Version k1_14_74{ 1, 14, 74, 0 };
    const REL::Version k1_15_222{ 1, 15, 222, 0 };
    const Brevanth::TargetOwner kModule{ Kind::module, "OtherMod.dll" };
    const Brevanth::TargetOwner kPool{ Kind::branch_pool, "" };
    const Brevanth::TargetOwner kNoModule{};
    // This is a plain character pointer, and two of those cannot be joined with +, so the rows
    // wrap it in std::string first.
    constexpr auto kAnotherMod = "Another mod has changed the game code that Brevanth needs: where Brevanth hooks the "
                                 "game, it found a jump into ";
    constexpr auto kPoolPlugin = "another script-extender plugin (its code lies in the script extender's branch pool)";
    // This advice follows when at least one owner has no file name to show, as with the branch
    // pool or memory of no module. If OtherMod.dll is the sole owner, the name is enough and the
    // sentence is left out.
    constexpr auto kFindIt = " To find it, take the other plugins out of Data\\SFSE\\Plugins one at a time.";

    // The list { kModule, kPool, kModule } shrinks to two owners, joined by "and", and the advice
    // turns to the plural "those mods". Three owners get a comma between the first two and "and"
    // before the last.
    INSTANTIATE_TEST_SUITE_P(Table, SiteBox,
        ::testing::Values(BoxCase{ "another module's jump", k1_14_70, { kModule },
                              std::string(kAnotherMod) + "OtherMod.dll in place of the game's call.",
                              "try the game without that mod." },
            BoxCase{ "a jump into the branch pool", k1_14_70, { kPool },
                std::string(kAnotherMod) + kPoolPlugin + " in place of the game's call.",
                std::string("try the game without that mod.") + kFindIt },
            BoxCase{ "a jump into memory of no module", k1_14_74, { kNoModule },
                std::string(kAnotherMod) +
                    "another mod (its code lies in memory outside any module) in place of the game's call.",
                std::string("try the game without that mod.") + kFindIt },
            // Each owner once, in the order the sites are written.
            BoxCase{ "jumps of two mods over three sites", k1_14_70, { kModule, kPool, kModule },
                std::string(kAnotherMod) + "OtherMod.dll and " + kPoolPlugin + " in place of the game's call.",
                std::string("try the game without those mods.") + kFindIt },
            BoxCase{ "jumps of three mods", k1_14_70, { kModule, kPool, kNoModule },
                std::string(kAnotherMod) + "OtherMod.dll, " + kPoolPlugin +
                    " and another mod (its code lies in memory outside any module) in place of the game's call.",
                std::string("try the game without those mods.") + kFindIt },
            // Another mod's jump comes first even in a version the plugin is not made for.
            BoxCase{ "another module's jump in another version", k1_15_222, { kModule },
                std::string(kAnotherMod) + "OtherMod.dll in place of the game's call.",
                "try the game without that mod." },
            BoxCase{ "the game's code differs in 1.14.70", k1_14_70, {},
                "Brevanth 3.0 is made for game version 1.14.70, but the game function it changes looks different "
                "here. Either the address library does not belong to this game, or the game's files are modified.",
                "verify the game's files in Steam, and install the address library for exactly 1.14.70." },
            BoxCase{ "the game's code differs in 1.14.74", k1_14_74, {},
                "Brevanth 3.0 is made for game version 1.14.74, but the game function it changes looks different "
                "here. Either the address library does not belong to this game, or the game's files are modified.",
                "verify the game's files in Steam, and install the address library for exactly 1.14.74." },
            BoxCase{ "another game version", k1_15_222, {},
                "This game's code is not what Brevanth 3.0 was made for: the game function it changes looks different "
                "in game version 1.15.222.0.",
                "install a Brevanth release made for game version 1.15.222.0 (Brevanth 3.0 is made for 1.14.70 and "
                "1.14.74), or remove Brevanth. If another mod changes the container menu's model, try the game "
                "without that mod." }),
        table_cases::Named());

    // A row asks where a range of the loaded image lies in the file. An empty optional is expected
    // when the range does not fit into one section as loaded.
    struct OffsetCase : table_cases::Case
    {
        std::uint64_t rva;
        std::uint64_t length;
        std::optional<std::uint64_t> offset;
    };

    class FileOffset : public ::testing::TestWithParam<OffsetCase>
    {};

    TEST_P(FileOffset, ThroughTheSectionTable)
    {
        // The offset is the distance from the section's start added to its place in the file:
        // 0x2FFB - 0x1000 + 0x400 = 0x23FB for the last five code bytes, and 0x4010 - 0x4000 +
        // 0x2400 = 0x2410 in the data.
        EXPECT_EQ(REL::detail::file_offset(kLayout, GetParam().rva, GetParam().length), GetParam().offset);
    }

    // In the last row 0xFFFFFFFFFFFFFFFF + 5 would wrap round to 4, so a plain comparison of that
    // sum with a section's end would let the range through.
    INSTANTIATE_TEST_SUITE_P(Table, FileOffset,
        ::testing::Values(OffsetCase{ "the first byte of the code", 0x1000, 5, 0x400 },
            OffsetCase{ "the last five bytes of the code", 0x2FFB, 5, 0x23FB },
            OffsetCase{ "five bytes across the end of the code", 0x2FFC, 5, std::nullopt },
            OffsetCase{ "the headers", 0x10, 5, std::nullopt }, OffsetCase{ "the data", 0x4010, 5, 0x2410 },
            // Loaded as 0x100 bytes, although the file holds 0x200: the rest is not the section's.
            OffsetCase{ "past the data's loaded size", 0x4100, 1, std::nullopt },
            OffsetCase{ "the gap between the sections", 0x3800, 1, std::nullopt },
            OffsetCase{ "an offset that would wrap", 0xFFFF'FFFF'FFFF'FFFF, 5, std::nullopt }),
        table_cases::Named());

    // Starfield.exe as bytes: the code section's file bytes hold the hooked function at 0x1100.
    std::vector<std::byte> file_with(std::uint64_t a_offset, const SiteBytes& a_bytes)
    {
        // The size 0x2600 is where the data section ends in the file, 0x2400 + 0x200. The filler
        // 0xCC is neither E8 nor E9, so a site that was not written reads as no call.
        std::vector<std::byte> file(0x2600, std::byte{ 0xCC });
        // This conversion holds for the code section alone, so a_offset must lie from 0x1000 up to
        // 0x2FFB for the five bytes to stay inside it.
        std::memcpy(file.data() + 0x400 + (a_offset - 0x1000), a_bytes.data(), a_bytes.size());
        return file;
    }

    TEST(CheckSites, ReadsEachSiteFromTheFile)
    {
        constexpr std::uint64_t function = 0x1100;
        // The sites lie at 0x111B, 0x11E9 and 0x11C7. Each displacement is worked out for the
        // site's own offset, so the same bytes copied to another site would lead elsewhere.
        auto file = file_with(function + 0x1B, call(function + 0x1B, 0x2000));
        const auto jump = call(function + 0xC7, 0x2000, 0xE9);
        std::memcpy(file.data() + 0x400 + (function + 0xC7 - 0x1000), jump.data(), jump.size());
        const auto out = call(function + 0xE9, 0x7000);
        std::memcpy(file.data() + 0x400 + (function + 0xE9 - 0x1000), out.data(), out.size());

        const auto readings = check::read_sites(file, kLayout, function);
        // The size is asserted, not just expected, because the lines below index the list. The
        // readings come in the order of kHookSites, so +0xE9 stands before +0xC7.
        ASSERT_EQ(readings.size(), 3u);
        EXPECT_EQ(readings[0].site->offset, 0x1Bu);
        EXPECT_EQ(readings[0].judged.state, SiteState::game_code);
        EXPECT_EQ(readings[1].site->offset, 0xE9u);
        EXPECT_EQ(readings[1].judged.state, SiteState::into_no_code);  // a file holds no other mod's memory
        EXPECT_EQ(readings[2].site->offset, 0xC7u);
        EXPECT_EQ(readings[2].judged.state, SiteState::game_code);  // a jump: not hookable
        EXPECT_EQ(readings[2].judged.branch, Brevanth::SiteBranch::jump);
        EXPECT_FALSE(Brevanth::Hookable(readings[2].judged));
        // The reading keeps the raw bytes as well, which SiteErrorText needs to print them.
        EXPECT_EQ(readings[2].bytes, jump);
    }

    TEST(CheckSites, ASiteAtTheEndOfTheCodeIsNotRead)
    {
        const auto file = file_with(0x2FFB, call(0x2FFB, 0x2000));
        // The function is placed at 0x2F34, so that +0xC7 falls on 0x2FFB, the last offset where
        // five bytes fit, and +0xE9 on 0x301D, behind the end at 0x3000.
        const auto readings = check::read_sites(file, kLayout, 0x2FFB - 0xC7);
        EXPECT_EQ(readings[2].judged.state, SiteState::game_code);
        EXPECT_EQ(readings[1].judged.state, SiteState::outside_code);  // +0xE9 is past the code
        // The bytes of a site that was not read stay zero.
        EXPECT_EQ(readings[1].bytes, SiteBytes{});
    }

    TEST(CheckSites, AFileCutShortIsNotRead)
    {
        // By the section table the first site, 0x111B, is in the code, but its bytes would start
        // at 0x400 + 0x11B = 0x51B in the file, behind the 0x500 bytes there are. The reader must
        // check the file's real size too, and reports such a site like one outside the code.
        std::vector<std::byte> file(0x500);
        EXPECT_EQ(check::read_sites(file, kLayout, 0x1100)[0].judged.state, SiteState::outside_code);
    }
}
