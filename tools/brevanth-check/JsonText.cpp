/*
 * Writes an ordered JSON value as indented text in which each string is checked character by
 * character. json_text starts write_value at depth 0; write_value calls itself for the items of
 * filled objects and arrays, and sends keys and string values through write_string. Both append to
 * one output string, so the text grows in reading order.
 */
#include "JsonText.h"

#include "REL/ShownText.h"

#include <fmt/format.h>

#include <utility>

namespace check
{
    namespace
    {
        void write_string(std::string_view a_text, std::string& a_out)
        {
            a_out += '"';
            for (std::size_t at = 0; at < a_text.size();) {
                const auto length = REL::utf8_length(a_text.substr(at));
                const auto lead = static_cast<unsigned char>(a_text[at]);
                if (length == 0) {
                    a_out += fmt::format("\\u{:04x}", 0xDC00 + lead);
                    ++at;
                    continue;
                }
                const auto character = a_text.substr(at, length);
                at += length;
                // The continue statements go on with the for loop, as the character is already
                // consumed. A multi-byte character has a lead byte of 0x80 or more and so matches
                // no case.
                switch (lead) {
                case '"':
                    a_out += "\\\"";
                    continue;
                case '\\':
                    a_out += "\\\\";
                    continue;
                case '\n':
                    a_out += "\\n";
                    continue;
                case '\r':
                    a_out += "\\r";
                    continue;
                case '\t':
                    a_out += "\\t";
                    continue;
                default:
                    break;
                }
                if (const auto code = REL::terminal_control(character)) {
                    a_out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(*code));
                } else {
                    a_out += character;
                }
            }
            a_out += '"';
        }

        void write_value(const nlohmann::ordered_json& a_value, std::size_t a_depth, std::string& a_out)
        {
            // At depth 1 the items get 4 spaces and the closing bracket 2. close is a view into
            // inner, so inner must outlive it.
            const std::string inner(2 * (a_depth + 1), ' ');
            const auto close = std::string_view(inner).substr(2);
            if (a_value.is_string()) {
                write_string(a_value.get_ref<const std::string&>(), a_out);
            } else if (a_value.is_object() && !a_value.empty()) {
                a_out += "{\n";
                bool first = true;
                for (const auto& [key, item] : a_value.items()) {
                    // The comma goes before each item but the first, so none trails the last.
                    a_out += std::exchange(first, false) ? "" : ",\n";
                    a_out += inner;
                    write_string(key, a_out);
                    a_out += ": ";
                    write_value(item, a_depth + 1, a_out);
                }
                a_out += "\n";
                a_out += close;
                a_out += "}";
            } else if (a_value.is_array() && !a_value.empty()) {
                a_out += "[\n";
                bool first = true;
                for (const auto& item : a_value) {
                    a_out += std::exchange(first, false) ? "" : ",\n";
                    a_out += inner;
                    write_value(item, a_depth + 1, a_out);
                }
                a_out += "\n";
                a_out += close;
                a_out += "]";
            } else {
                a_out += a_value.dump();  // numbers, true, false, null, {} and []
            }
        }
    }

    std::string json_text(const nlohmann::ordered_json& a_value)
    {
        std::string out;
        write_value(a_value, 0, out);
        return out + "\n";
    }
}
