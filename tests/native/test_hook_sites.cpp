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
#include <vector>

namespace
{
    using Brevanth::SiteBytes;
    using Brevanth::SiteState;

    // Added to the image offsets so that the site address and base handed to JudgeSite are
    // absolute, as in a loaded process.
    constexpr std::uint64_t kBase = 0x1'4000'0000;

    // Code at [0x1000, 0x3000) (file 0x400), data at [0x4000, 0x4100) (file 0x2400); the image
    // ends at 0x6000.
    const REL::ImageLayout kLayout{ 0x6000,
        { { { '.', 't', 'e', 'x', 't' }, 0x1000, 0x2000, REL::kSectionExecute, 0x400, 0x2000 },
            { { '.', 'd', 'a', 't', 'a' }, 0x4000, 0x100, 0, 0x2400, 0x200 } } };

    // A call at image offset a_site to image offset a_target.
    SiteBytes call(std::uint64_t a_site, std::int64_t a_target, std::uint8_t a_opcode = 0xE8)
    {
        // An E8 or E9 displacement counts from the end of the five-byte instruction. From 0x1100
        // to 0x4010 it is 0x4010 - 0x1105 = 0x2F0B, stored low byte first as 0B 2F 00 00. The
        // arithmetic is signed so that a target below the image, such as -0x10000, gives a
        // negative displacement.
        const auto displacement = static_cast<std::int32_t>(a_target - static_cast<std::int64_t>(a_site + 5));
        SiteBytes bytes{ a_opcode };
        std::memcpy(bytes.data() + 1, &displacement, sizeof(displacement));
        return bytes;
    }

    // Answer that outside() gives for any address. JudgeSite takes the memory test as a plain
    // function pointer, which cannot carry a case's flag, so the flag travels through this global.
    bool g_executable = false;
    bool outside(std::uint64_t) { return g_executable; }

    // One site to judge: the five bytes found there, what the memory test answers for addresses
    // outside the image, and the state expected from both.
    struct JudgeCase : table_cases::Case
    {
        SiteBytes bytes;
        bool executableOutside;
        SiteState state;
    };

    class JudgeSite : public ::testing::TestWithParam<JudgeCase>
    {};

    // The bytes are built from image offsets but judged at an absolute address. That works because
    // a relative call keeps its displacement wherever the image is loaded.
    TEST_P(JudgeSite, AsTheStartUpDoes)
    {
        const auto& c = GetParam();
        // Must be set before JudgeSite runs, since outside() reads it during the call; otherwise
        // the previous case's value would decide.
        g_executable = c.executableOutside;
        EXPECT_EQ(Brevanth::JudgeSite(c.bytes, kBase + 0x1100, kBase, kLayout, &outside).state, c.state);
    }

    constexpr auto kSite = 0x1100;

    // The code range is half open: 0x2FFF is still code and 0x3000 is not. A target inside the
    // image but outside the code is into_game_data whatever the memory test says; the test decides
    // only for targets such as 0x7000 or -0x10000, which lie outside [0, 0x6000). The opcode comes
    // first: a jump to good code is still not_a_call.
    INSTANTIATE_TEST_SUITE_P(Table, JudgeSite,
        ::testing::Values(JudgeCase{ "a call into the code", call(kSite, 0x2000), false, SiteState::game_code },
            JudgeCase{ "a call to the first byte of the code", call(kSite, 0x1000), false, SiteState::game_code },
            JudgeCase{ "a call to the last byte of the code", call(kSite, 0x2FFF), false, SiteState::game_code },
            JudgeCase{ "a call one past the code", call(kSite, 0x3000), false, SiteState::into_game_data },
            JudgeCase{ "a call into the data", call(kSite, 0x4010), false, SiteState::into_game_data },
            JudgeCase{ "a call into the headers", call(kSite, 0x10), false, SiteState::into_game_data },
            JudgeCase{
                "a call out of the image into executable memory", call(kSite, 0x7000), true, SiteState::redirected },
            JudgeCase{
                "a call below the image into executable memory", call(kSite, -0x10000), true, SiteState::redirected },
            JudgeCase{
                "a call out of the image into other memory", call(kSite, 0x7000), false, SiteState::into_no_code },
            JudgeCase{ "a call into the data even where memory would pass", call(kSite, 0x4010), true,
                SiteState::into_game_data },
            JudgeCase{ "five NOPs", { 0x90, 0x90, 0x90, 0x90, 0x90 }, false, SiteState::not_a_call },
            JudgeCase{ "a jump to the same target", call(kSite, 0x2000, 0xE9), false, SiteState::not_a_call },
            JudgeCase{ "a call through memory (FF 15)", { 0xFF, 0x15, 0, 0, 0 }, true, SiteState::not_a_call }),
        table_cases::Named());

    TEST(JudgeSite, WithoutAMemoryTestNothingOutsideTheImageIsCode)
    {
        // With a null memory test a target outside the image counts as no code, the stricter of
        // the two answers. This is the situation when only a file is at hand.
        EXPECT_EQ(Brevanth::JudgeSite(call(kSite, 0x7000), kSite, 0, kLayout, nullptr).state, SiteState::into_no_code);
        // With base 0 the site address is an image offset, and so is the reported target.
        EXPECT_EQ(Brevanth::JudgeSite(call(kSite, 0x2000), kSite, 0, kLayout, nullptr).target, 0x2000u);
    }

    TEST(JudgeSite, OnlyBytesInTheCodeAreRead)
    {
        // All five bytes of the call must lie in the code. A site at 0x2FFB ends exactly at 0x3000
        // and passes; one byte later it fails.
        EXPECT_TRUE(Brevanth::SiteInCode(kLayout, 0x1000));
        EXPECT_TRUE(Brevanth::SiteInCode(kLayout, 0x2FFB));
        EXPECT_FALSE(Brevanth::SiteInCode(kLayout, 0x2FFC));  // its last byte is past the code
        EXPECT_FALSE(Brevanth::SiteInCode(kLayout, 0x4000));
    }

    TEST(HookSiteTexts, ExactLines)
    {
        // The table is not sorted by offset: entries 0, 1 and 2 are +0x1B, +0xE9 and +0xC7. Tests
        // that index it or the readings depend on this order.
        const auto& site = Brevanth::kHookSites[0];
        const SiteBytes nops{ 0x90, 0x90, 0x90, 0x90, 0x90 };
        EXPECT_EQ(Brevanth::SiteErrorText(site, nops, { SiteState::not_a_call }),
            "the call site 138791+0x1B (IsTESNPC) holds 90 90 90 90 90: that is no call (E8)");
        // The displacement 0x2F0B that call() yields from 0x1100 to 0x4010.
        const SiteBytes data{ 0xE8, 0x0B, 0x2F, 0x00, 0x00 };
        EXPECT_EQ(Brevanth::SiteErrorText(Brevanth::kHookSites[2], data, { SiteState::into_game_data, 0x140004010 }),
            "the call site 138791+0xC7 (InitAnimations) holds E8 0B 2F 00 00: its call leads to 0x140004010, into the "
            "game's image but "
            "outside its code");
        // The same bytes with another target: the address in the text comes from the judgement
        // passed in and is not worked out again from the bytes.
        EXPECT_EQ(Brevanth::SiteErrorText(Brevanth::kHookSites[1], data, { SiteState::into_no_code, 0x150000000 }),
            "the call site 138791+0xE9 (CopyEquippedArmors) holds E8 0B 2F 00 00: its call leads to 0x150000000, "
            "outside the game's image "
            "and into no committed, executable memory");
        // For a site outside the code the text leaves out the bytes, as none were read there.
        EXPECT_EQ(Brevanth::SiteErrorText(site, {}, { SiteState::outside_code }),
            "the call site 138791+0x1B (IsTESNPC) lies outside the game's code");
        EXPECT_EQ(Brevanth::SiteRedirectedText(site, "OtherMod.dll"),
            "the call site 138791+0x1B (IsTESNPC) already calls into OtherMod.dll, not the game's code: another mod "
            "has hooked it, and "
            "Brevanth's hook calls on to it");
        EXPECT_EQ(Brevanth::SiteRedirectedText(site, ""),
            "the call site 138791+0x1B (IsTESNPC) already calls into memory outside any module, not the game's code: "
            "another mod has "
            "hooked it, and Brevanth's hook calls on to it");
    }

    TEST(HookSiteTexts, TheBoxNamesTheRunningVersionAndWhatToDo)
    {
        // The running version appears twice, built from the argument. The release number, the
        // supported versions and the log file's name are expected as literal text, so a change to
        // any of them must be made here too.
        EXPECT_EQ(Brevanth::UnsupportedGameCodeText(REL::Version(1, 15, 222, 0)),
            "This game's code is not what Brevanth 3.0 was made for: the game function it changes looks different in "
            "game version "
            "1.15.222.0.\n\n"
            "The game goes on without Brevanth: the container menu shows your own character, as it does without the "
            "mod.\n\n"
            "What to do: install a Brevanth release made for game version 1.15.222.0 (Brevanth 3.0 is made for 1.14.70 "
            "and 1.14.74), or "
            "remove Brevanth. If another mod changes the container menu's model, try the game without that mod. The "
            "log file "
            "\"Brevanth - SFSE Plugin by Oskelind.log\" names what was found.");
    }

    // A range of length bytes at rva and the file offset where it starts; nullopt means that the
    // section table gives no place for the whole range.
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
        EXPECT_EQ(REL::detail::file_offset(kLayout, GetParam().rva, GetParam().length), GetParam().offset);
    }

    // The offset is rva - section address + section file offset: 0x2FFB - 0x1000 + 0x400 = 0x23FB.
    // The range must fit in one section as loaded. In the last row rva + length wraps round to 4,
    // so an end computed without care would look small and valid.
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
        // 0x2600 bytes reach to the end of the data section's file bytes, 0x2400 + 0x200. The 0xCC
        // filling keeps places that no test writes from reading as a call.
        std::vector<std::byte> file(0x2600, std::byte{ 0xCC });
        // Holds only for offsets in the code section, whose address 0x1000 sits at 0x400 in the
        // file.
        std::memcpy(file.data() + 0x400 + (a_offset - 0x1000), a_bytes.data(), a_bytes.size());
        return file;
    }

    TEST(CheckSites, ReadsEachSiteFromTheFile)
    {
        constexpr std::uint64_t function = 0x1100;
        auto file = file_with(function + 0x1B, call(function + 0x1B, 0x2000));
        // The three sites get three different outcomes, so a mixed-up order or offset shows. This
        // one is a jump, with a good target but the wrong opcode.
        const auto jump = call(function + 0xC7, 0x2000, 0xE9);
        std::memcpy(file.data() + 0x400 + (function + 0xC7 - 0x1000), jump.data(), jump.size());
        const auto out = call(function + 0xE9, 0x7000);
        std::memcpy(file.data() + 0x400 + (function + 0xE9 - 0x1000), out.data(), out.size());

        // Readings come in the order of kHookSites, not by address, so +0xE9 is the second and
        // +0xC7 the third.
        const auto readings = check::read_sites(file, kLayout, function);
        ASSERT_EQ(readings.size(), 3u);
        EXPECT_EQ(readings[0].site->offset, 0x1Bu);
        EXPECT_EQ(readings[0].judged.state, SiteState::game_code);
        EXPECT_EQ(readings[1].site->offset, 0xE9u);
        EXPECT_EQ(readings[1].judged.state, SiteState::into_no_code);  // a file holds no other mod's memory
        EXPECT_EQ(readings[2].site->offset, 0xC7u);
        EXPECT_EQ(readings[2].judged.state, SiteState::not_a_call);
        // The bytes are kept for a failing site too; the error line prints them.
        EXPECT_EQ(readings[2].bytes, jump);
    }

    TEST(CheckSites, ASiteAtTheEndOfTheCodeIsNotRead)
    {
        const auto file = file_with(0x2FFB, call(0x2FFB, 0x2000));
        // The function start is chosen so that the +0xC7 site is the last five bytes of the code,
        // while +0xE9 falls at 0x301D, past 0x3000.
        const auto readings = check::read_sites(file, kLayout, 0x2FFB - 0xC7);
        EXPECT_EQ(readings[2].judged.state, SiteState::game_code);
        EXPECT_EQ(readings[1].judged.state, SiteState::outside_code);  // +0xE9 is past the code
        EXPECT_EQ(readings[1].bytes, SiteBytes{});
    }

    TEST(CheckSites, AFileCutShortIsNotRead)
    {
        // The layout promises code up to 0x2400 in the file, but the first site, 0x111B, would sit
        // at 0x51B, beyond these 0x500 bytes. It must be reported as outside the code instead of
        // being read.
        std::vector<std::byte> file(0x500);
        EXPECT_EQ(check::read_sites(file, kLayout, 0x1100)[0].judged.state, SiteState::outside_code);
    }
}
