// Whether a resolved offset lies where its kind belongs in the game image, what the resolution
// answers (the address or the entry's fault), and the stop's text when it does not.

#include "REL/AddressCheck.h"
#include "REL/Codec.h"
#include "REL/LibraryText.h"
#include "REL/Resolution.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace
{
    using REL::AddressKind;

    constexpr std::uint32_t kRead = 0x40000000;
    constexpr std::uint32_t kWrite = 0x80000000;

    // Code at [0x1000, 0x3000), read-only data at [0x3000, 0x3800), data at [0x4000, 0x4100),
    // a second code section at [0x5000, 0x5010); the image ends at 0x6000.
    const REL::ImageLayout kLayout{ 0x6000,
        { { { '.', 't', 'e', 'x', 't' }, 0x1000, 0x2000, REL::kSectionExecute | kRead },
            { { '.', 'r', 'd', 'a', 't', 'a' }, 0x3000, 0x800, kRead },
            { { '.', 'd', 'a', 't', 'a' }, 0x4000, 0x100, kRead | kWrite },
            { { '.', 'c', 'o', 'd', 'e', '2' }, 0x5000, 0x10, REL::kSectionExecute } } };

    struct FitCase
    {
        AddressKind kind;
        std::uint64_t offset;
        bool fits;
    };

    void PrintTo(const FitCase& a_case, std::ostream* a_os)
    {
        *a_os << (a_case.kind == AddressKind::function ? "function" : "data") << " at 0x" << std::hex << std::uppercase
              << a_case.offset << std::dec << std::nouppercase;
    }

    class AddressFits : public ::testing::TestWithParam<FitCase>
    {};

    TEST_P(AddressFits, AgainstTheLayout)
    {
        const auto& c = GetParam();
        EXPECT_EQ(REL::address_fits(kLayout, c.kind, c.offset), c.fits) << testing::PrintToString(c);
    }

    constexpr auto F = AddressKind::function;
    constexpr auto D = AddressKind::data;

    INSTANTIATE_TEST_SUITE_P(Table, AddressFits,
        ::testing::Values(FitCase{ F, 0x1000, true },               // first byte of the code
            FitCase{ F, 0x2FFF, true },                             // last byte of the code
            FitCase{ F, 0x3000, false },                            // one past: read-only data, not code
            FitCase{ F, 0x0FFF, false },                            // the headers
            FitCase{ F, 0x0, false }, FitCase{ F, 0x4010, false },  // writable data
            FitCase{ F, 0x5000, true },                             // any executable section counts, not only the first
            FitCase{ F, 0x500F, true }, FitCase{ F, 0x5010, false },
            FitCase{ F, 0x5800, false },         // inside the image, in no section
            FitCase{ F, 0x1'0000'1000, false },  // would match 0x1000 if the offset were cut to 32 bits
            FitCase{ F, std::numeric_limits<std::uint64_t>::max(), false },
            FitCase{ D, 0x0, false },     // the image's own headers: inside it, but in no section
            FitCase{ D, 0x0FFF, false },  // the last byte of the headers
            FitCase{ D, 0x4010, true }, FitCase{ D, 0x40FF, true },   // the last byte of the data
            FitCase{ D, 0x4100, false },                              // the gap after it
            FitCase{ D, 0x3000, true },                               // read-only data
            FitCase{ D, 0x1000, true },                               // code is a section too
            FitCase{ D, 0x500F, true }, FitCase{ D, 0x5FFF, false },  // the last byte of the image, in no section
            FitCase{ D, 0x6000, false },                              // one past its end
            FitCase{ D, 0x1'0000'0010, false }, FitCase{ D, std::numeric_limits<std::uint64_t>::max(), false }),
        table_cases::Named());

    TEST(AddressFits, SectionReachingTheTopOfTheOffsetsDoesNotWrap)
    {
        const REL::ImageLayout layout{ 0xFFFF'FFFF, { { {}, 0xFFFF'F000, 0xFFFF'FFFF, REL::kSectionExecute } } };
        EXPECT_TRUE(REL::address_fits(layout, F, 0xFFFF'F000));
        EXPECT_TRUE(REL::address_fits(layout, F, 0x1'0000'0000));  // the section runs on past 4 GiB
        EXPECT_FALSE(REL::address_fits(layout, F, 0xFFFF'EFFF));
    }

    TEST(AddressFits, DataInASectionThatOverrunsTheImageStopsAtItsEnd)
    {
        const REL::ImageLayout layout{ 0x2000, { { {}, 0x1000, 0x4000, 0 } } };
        EXPECT_TRUE(REL::address_fits(layout, D, 0x1FFF));
        EXPECT_FALSE(REL::address_fits(layout, D, 0x2000));
    }

    TEST(AddressFits, EmptyLayoutHoldsNothing)
    {
        EXPECT_FALSE(REL::address_fits({}, F, 0));
        EXPECT_FALSE(REL::address_fits({}, D, 0));
    }

    TEST(DamagedAddressText, NamesIdOffsetFileAndWhatToDo)
    {
        EXPECT_EQ(REL::database::damaged_address_text(
                      86125, 0x1'2345'ABCD, F, "Z:\\g\\Data\\SFSE\\Plugins\\versionlib-1-14-70-0.bin"),
            "Damaged address library: the id 86125 gives the offset 0x12345ABCD, which lies outside the game's code.\n"
            "File: Z:\\g\\Data\\SFSE\\Plugins\\versionlib-1-14-70-0.bin\n"
            "The file is damaged. Please download the address library again.");
        EXPECT_EQ(REL::database::damaged_address_text(865059, 0xFFFFFFFFFFFFFFFF, D, "p.bin"),
            "Damaged address library: the id 865059 gives the offset 0xFFFFFFFFFFFFFFFF, which lies outside the game's "
            "sections.\n"
            "File: p.bin\n"
            "The file is damaged. Please download the address library again.");
        EXPECT_EQ(REL::database::pointer_size_text(0x108, "p.bin"),
            "Damaged address library: the pointer size is 264 where the game's is 8.\n"
            "File: p.bin\n"
            "The file is damaged. Please download the address library again.");
    }

    // A row judged: the address for one that fits, else its fault, and the box's text for it.
    TEST(Resolution, AnswersTheAddressOrWhatIsWrongWithTheEntry)
    {
        constexpr std::uintptr_t kBase = 0x140000000;
        struct Case
        {
            const char* name;
            AddressKind kind;
            std::optional<std::uint64_t> offset;
            REL::EntryFault fault;
            std::uintptr_t address;
            std::string text;
        };
        const Case cases[] = {
            { "a function in code", F, 0x1010, REL::EntryFault::none, kBase + 0x1010, "" },
            { "a data cell in data", D, 0x4008, REL::EntryFault::none, kBase + 0x4008, "" },
            { "no row", F, std::nullopt, REL::EntryFault::missing, 0, REL::database::unknown_id_text(42) },
            { "a function in data", F, 0x4008, REL::EntryFault::misplaced, 0,
                REL::database::damaged_address_text(42, 0x4008, F, "lib.bin") },
            { "a data cell in the headers", D, 0x40, REL::EntryFault::misplaced, 0,
                REL::database::damaged_address_text(42, 0x40, D, "lib.bin") },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto found = REL::judge_entry(42, c.kind, c.offset, kLayout, kBase);
            EXPECT_EQ(found.fault, c.fault);
            EXPECT_EQ(static_cast<bool>(found), c.fault == REL::EntryFault::none);
            EXPECT_EQ(found.address, c.address);
            EXPECT_EQ(found.offset, c.offset.value_or(0));
            EXPECT_EQ(REL::fault_text(found, "lib.bin"), c.text);
        }
    }
}
