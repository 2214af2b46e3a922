// Text the plugin builds: address and form-ID rules, descriptors, the fatal caption, and the text
// form of Scaleform values.

#include "ErrorCaption.h"
#include "GFxText.h"
#include "TextRules.h"

#include "table_cases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace
{
    // Null goes in as a pointer and the rest as integers. Null gives empty text, not "0".
    TEST(TextRules, AddressIsUpperHexWithoutLeadingZerosAndEmptyForNull)
    {
        EXPECT_EQ(GetAddressString(std::uintptr_t{ 0x7ff61a2b3c40 }), "7FF61A2B3C40");
        EXPECT_EQ(GetAddressString(std::uintptr_t{ 0x0000000000abc }), "ABC");
        EXPECT_EQ(GetAddressString(std::uintptr_t{ 0xFFFFFFFFFFFFFFFF }), "FFFFFFFFFFFFFFFF");
        EXPECT_EQ(GetAddressString(nullptr), "");
    }

    // Unlike an address, a form ID keeps its leading zeros: 0x14 becomes "00000014". Zero is the
    // exception and gives empty text, not eight zeros.
    TEST(TextRules, FormIDIsEightDigitsZeroFilledAndEmptyForZero)
    {
        EXPECT_EQ(GetFormIDString(0x1A2B3), "0001A2B3");
        EXPECT_EQ(GetFormIDString(0x14), "00000014");
        EXPECT_EQ(GetFormIDString(0xFFFFFFFF), "FFFFFFFF");
        EXPECT_EQ(GetFormIDString(0), "");
    }

    struct DescriptorCase : table_cases::Case
    {
        // Kept as an integer and cast to a pointer for the call. No object lives at these made-up
        // addresses, so the builder may print the pointer but not read through it.
        std::uintptr_t address;
        std::uint32_t formID;
        // No value and empty text differ: no value drops the part together with its separator,
        // while empty text keeps the place and shows {unnamed}, or {no_edid} for the editor ID.
        std::optional<std::string_view> name;
        std::optional<std::string_view> editorID;
        const char* expected;
    };

    using Descriptor = testing::TestWithParam<DescriptorCase>;

    TEST_P(Descriptor, Layout)
    {
        const auto& c = GetParam();
        EXPECT_EQ(BuildDescriptor(reinterpret_cast<const void*>(c.address), c.formID, c.name, c.editorID), c.expected);
    }

    // A zero form ID keeps its separator with nothing after it, as in "[1A2B3C | ]". When only one
    // of name and editor ID is given it takes the third place, so the two descriptors have the
    // same shape.
    INSTANTIATE_TEST_SUITE_P(Cases, Descriptor,
        testing::Values(DescriptorCase{ "Both", 0x7FF61A2B3C40, 0x1A2B3, "Example", "ExampleEditorID",
                            "[7FF61A2B3C40 | 0001A2B3 | Example | ExampleEditorID]" },
            DescriptorCase{ "Neither", 0x1A2B3C, 0x1A2B3, std::nullopt, std::nullopt, "[1A2B3C | 0001A2B3]" },
            DescriptorCase{ "FormIDZeroBare", 0x1A2B3C, 0, std::nullopt, std::nullopt, "[1A2B3C | ]" },
            DescriptorCase{ "FormIDZeroWithParts", 0x1A2B3C, 0, "N", "E", "[1A2B3C |  | N | E]" },
            DescriptorCase{ "Unnamed", 0xABC, 0x14, "", "", "[ABC | 00000014 | {unnamed} | {no_edid}]" },
            DescriptorCase{ "EditorIDOnly", 0xABC, 0x14, std::nullopt, "Edid", "[ABC | 00000014 | Edid]" },
            DescriptorCase{ "NameOnly", 0xABC, 0x14, "Ilse", std::nullopt, "[ABC | 00000014 | Ilse]" }),
        table_cases::Named());

    TEST(TextRules, NullDescriptorText) { EXPECT_EQ(kNullFormDescriptor, "!!! ERROR: nullptr form !!!"); }

    TEST(ErrorExit, CaptionIsDisplayNameAndShortVersion)
    {
        // The whole caption is pinned, so a change to the display name or the version shown has to
        // be made here as well.
        EXPECT_EQ(ErrorCaption(), "Brevanth - SFSE Plugin by Oskelind v3.0");
    }

    // Scaleform values.

    template <class T>
    RE::GFxValue MakeValue(std::uint32_t a_tag, T a_payload)
    {
        RE::GFxValue value{};
        value.type = a_tag;
        // Copies the payload's raw bytes, so T decides how many are written. The cases name T
        // explicitly: a bare 1 would be deduced as int and a bare nullptr as std::nullptr_t. T
        // must be trivially copyable and no larger than the payload.
        std::memcpy(value.payload, &a_payload, sizeof(T));
        return value;
    }

    const char kPlain[] = "root text";
    const char kEmpty[] = "";
    // A managed string's payload holds the address of a pointer to the text, one step more than a
    // plain string. These are namespace-scope objects because the values keep only addresses.
    const char* const kManagedInner = "managed text";
    // Has a valid address but holds null, which lets a case reach the inner null. A null payload
    // is the outer one and has a different fault.
    const char* const kManagedNull = nullptr;
    const char16_t kWideAscii[] = u"Hello, World 123";
    // The middle unit's low byte is 0x2D, a hyphen, so cutting units down to a byte would give
    // "A-B". The case expects "AnB", with n as the replacement.
    const char16_t kWideOutside[] = u"A\u4E2DB";  // a unit with no single-byte form in any locale

    struct ValueCase : table_cases::Case
    {
        RE::GFxValue value;
        std::string text;
        // Tells apart two kinds of empty text: a missing pointer reports a fault, while an empty
        // string or a type without a text form reports kNone.
        GFxTextFault fault;
    };

    using ValueText = testing::TestWithParam<ValueCase>;

    TEST_P(ValueText, Converts)
    {
        const auto& c = GetParam();
        const GFxText result = GFxValueToText(c.value);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.fault, c.fault);
    }

    constexpr auto kNone = GFxTextFault::kNone;

    // The tag's low byte decides: 0xFFFF0002 is read as 2, a boolean. Bit 0x40 marks a managed
    // value and changes only strings, so 0x46 is a managed string but 0x42 is still a boolean.
    // With bit 0x80 set the text is empty. A boolean is true only if its first byte is exactly 1:
    // 0xFF01 gives True, 2 gives False. An unsigned integer takes the low four bytes, so
    // 0x100000005 gives 5. Numbers get six decimals, rounded: two thirds becomes 0.666667.
    INSTANTIATE_TEST_SUITE_P(Cases, ValueText,
        testing::Values(ValueCase{ "BooleanOne", MakeValue<std::uint64_t>(2, 1), "True", kNone },
            ValueCase{ "BooleanZero", MakeValue<std::uint64_t>(2, 0), "False", kNone },
            ValueCase{ "BooleanTwo", MakeValue<std::uint64_t>(2, 2), "False", kNone },
            ValueCase{ "BooleanReadsFirstByteOnly", MakeValue<std::uint64_t>(2, 0xFF01), "True", kNone },
            ValueCase{ "BooleanManagedFlagIgnored", MakeValue<std::uint64_t>(0x42, 1), "True", kNone },
            ValueCase{ "IntMinusSeven", MakeValue<std::int32_t>(3, -7), "-7", kNone },
            ValueCase{
                "IntMin", MakeValue<std::int32_t>(3, std::numeric_limits<std::int32_t>::min()), "-2147483648", kNone },
            ValueCase{ "UIntMax", MakeValue<std::uint32_t>(4, 0xFFFFFFFF), "4294967295", kNone },
            ValueCase{ "UIntReadsLowWordOnly", MakeValue<std::uint64_t>(4, 0x1'0000'0005), "5", kNone },
            ValueCase{ "NumberOne", MakeValue<double>(5, 1.0), "1.000000", kNone },
            ValueCase{ "NumberHalf", MakeValue<double>(5, 0.5), "0.500000", kNone },
            ValueCase{ "NumberMinusHalf", MakeValue<double>(5, -0.5), "-0.500000", kNone },
            ValueCase{ "NumberLarge", MakeValue<double>(5, 1e15), "1000000000000000.000000", kNone },
            ValueCase{ "NumberRounds", MakeValue<double>(5, 2.0 / 3.0), "0.666667", kNone },
            ValueCase{ "String", MakeValue<const char*>(6, kPlain), "root text", kNone },
            ValueCase{ "StringEmpty", MakeValue<const char*>(6, kEmpty), "", kNone },
            ValueCase{ "StringNull", MakeValue<const char*>(6, nullptr), "", GFxTextFault::kNullText },
            ValueCase{ "ManagedString", MakeValue<const char* const*>(0x46, &kManagedInner), "managed text", kNone },
            ValueCase{ "ManagedStringNull", MakeValue<const char* const*>(0x46, nullptr), "", GFxTextFault::kNullText },
            ValueCase{ "ManagedStringInnerNull", MakeValue<const char* const*>(0x46, &kManagedNull), "",
                GFxTextFault::kNullInnerText },
            ValueCase{ "WideAscii", MakeValue<const char16_t*>(7, kWideAscii), "Hello, World 123", kNone },
            ValueCase{ "WideReplacement", MakeValue<const char16_t*>(7, kWideOutside), "AnB", kNone },
            ValueCase{
                "WideManagedFlagIgnored", MakeValue<const char16_t*>(0x47, kWideAscii), "Hello, World 123", kNone },
            ValueCase{ "WideNull", MakeValue<const char16_t*>(7, nullptr), "", GFxTextFault::kNullText },
            ValueCase{ "Undefined", MakeValue<std::uint64_t>(0, 1), "", kNone },
            ValueCase{ "Null", MakeValue<std::uint64_t>(1, 1), "", kNone },
            ValueCase{ "Object", MakeValue<std::uint64_t>(8, 1), "", kNone },
            ValueCase{ "Array", MakeValue<std::uint64_t>(9, 1), "", kNone },
            ValueCase{ "Bit7SetOnBoolean", MakeValue<std::uint64_t>(0x82, 1), "", kNone },
            ValueCase{ "Bit7SetOnString", MakeValue<const char*>(0x86, kPlain), "", kNone },
            ValueCase{ "HighBitsMaskedOff", MakeValue<std::uint64_t>(0xFFFF0002, 1), "True", kNone }),
        table_cases::Named());
}
