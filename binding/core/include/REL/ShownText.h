#pragma once
// Text taken from a file (a settings value, a version string, a number in a CSV) made safe to
// print on a terminal, for the tools that show what they read.

#include <cstddef>
#include <string>
#include <string_view>

namespace REL
{
    // a_text (UTF-8) with each control character shown as \xNN (ESC as \x1b; DEL, C1 controls and
    // the marks that turn the text's direction as their bytes), each byte that is no part of UTF-8
    // as \xNN too, and, when it holds more than a_keep characters, its first
    // a_keep followed by "… N bytes" with its whole size ("… 52,428,800 bytes").
    [[nodiscard]] std::string shown_text(std::string_view a_text, std::size_t a_keep = 64);
}
