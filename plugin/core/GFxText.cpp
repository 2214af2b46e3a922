/*
 * Turns a Scaleform value record into plain text, or into a fault when a string value has no text
 * to point to. The type code decides which type is read from the payload, and wide strings are
 * narrowed unit by unit on the way.
 */
#include "GFxText.h"

#include <fmt/format.h>

#include <cstdio>
#include <cwchar>

namespace
{
    // Each unit as the C library's current locale writes it in one byte, 'n' where it has none: what
    // std::ctype<wchar_t>::narrow answers in the classic locale, without std::locale.
    std::string NarrowWide(const char16_t* a_text)
    {
        std::string text;
        for (; *a_text != u'\0'; ++a_text) {
            // The byte comes back as an unsigned value, so 0xFF stays distinct from the negative
            // EOF. Each unit adds one byte, so a surrogate pair adds two.
            const int byte = std::wctob(static_cast<std::wint_t>(*a_text));
            text += byte == EOF ? 'n' : static_cast<char>(byte);
        }
        return text;
    }
}

GFxText GFxValueToText(const RE::GFxValue& a_value)
{
    using RE::GFxValue;
    // The type code leaves out the managed flag: 0x46 gives 6, so both forms of narrow string
    // reach kString.
    switch (a_value.GetTypeCode()) {
    case GFxValue::kBoolean:
        return { a_value.GetPayload<std::uint8_t>() == 1 ? "True" : "False" };
    case GFxValue::kInt:
        return { fmt::format("{}", a_value.GetPayload<std::int32_t>()) };
    case GFxValue::kUInt:
        return { fmt::format("{}", a_value.GetPayload<std::uint32_t>()) };
    case GFxValue::kNumber:
        // Fixed notation with six decimals: 1.5 becomes 1.500000.
        return { fmt::format("{:f}", a_value.GetPayload<double>()) };
    case GFxValue::kString:
        if (a_value.IsManaged()) {
            const auto* outer = a_value.GetPayload<const char* const*>();
            if (outer == nullptr) {
                return { {}, GFxTextFault::kNullText };
            }
            if (*outer == nullptr) {
                return { {}, GFxTextFault::kNullInnerText };
            }
            return { *outer };
        } else {
            const auto* text = a_value.GetPayload<const char*>();
            if (text == nullptr) {
                return { {}, GFxTextFault::kNullText };
            }
            return { text };
        }
    case GFxValue::kWideString:
        if (const auto* text = a_value.GetPayload<const char16_t*>(); text != nullptr) {
            return { NarrowWide(text) };
        }
        return { {}, GFxTextFault::kNullText };
    default:
        return {};
    }
}
