#pragma once
// A Scaleform value as text, by its type code (tag & 0x8F).

#include "RE/GFxValue.h"

#include <string>

enum class GFxTextFault
{
    kNone,
    kNullText,       // the string payload pointer is null ("ch")
    kNullInnerText,  // a managed string's inner pointer is null ("ch2")
};

struct GFxText
{
    std::string text;  // empty for types that have no text form
    GFxTextFault fault{ GFxTextFault::kNone };
};

// Boolean "True" for the byte 1, else "False"; integers in decimal; numbers as C's "%f"; strings as their bytes; wide
// strings narrowed unit by unit through the C library's current locale, 'n' for a unit with no single-byte form. Other
// types give no text.
[[nodiscard]] GFxText GFxValueToText(const RE::GFxValue& a_value);
