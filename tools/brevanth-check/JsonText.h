#pragma once
// The check's JSON output. Every string is written as UTF-8 with the controls a terminal acts on
// escaped: C0 controls, DEL, C1 controls (U+0080 to U+009F) and the marks that turn the text's
// direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \uXXXX. A byte that is no part
// of UTF-8 (a Linux path may hold any byte) is written as \uDC80 to \uDCFF, its value plus
// 0xDC00, so the exact bytes can be had back (Python: text.encode("utf-8", "surrogateescape")).

#include <nlohmann/json.hpp>

#include <string>

namespace check
{
    // a_value indented by two spaces per level, as nlohmann's dump(2) lays it out, and a newline.
    [[nodiscard]] std::string json_text(const nlohmann::ordered_json& a_value);
}
