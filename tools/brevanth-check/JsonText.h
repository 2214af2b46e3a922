#pragma once
// The check's JSON output, UTF-8 with what a terminal acts on as \uXXXX: C0, DEL, C1 and the
// direction marks (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). A byte outside
// UTF-8 (a Linux path may hold any) becomes \uDC80 to \uDCFF, so Python gets the bytes back with
// text.encode("utf-8", "surrogateescape").

#include <nlohmann/json.hpp>

#include <string>

namespace check
{
    // Laid out as nlohmann's dump(2), and a newline.
    [[nodiscard]] std::string json_text(const nlohmann::ordered_json& a_value);
}
