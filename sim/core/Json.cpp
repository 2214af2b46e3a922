/*
 * Turns scenario values into numbers and refuses whatever does not convert completely, with a
 * ScenarioError that quotes the value and names it by a_what. GetU64 passes its key as that name.
 */
#include "Json.h"

#include <fmt/format.h>

#include <limits>

namespace sim
{
    std::uint64_t ToU64(const json& a_value, const char* a_what)
    {
        if (a_value.is_number_unsigned()) {
            return a_value.get<std::uint64_t>();
        }
        // A JSON integer may be stored as signed even when it is not negative, so both forms are
        // accepted.
        if (a_value.is_number_integer() && a_value.get<std::int64_t>() >= 0) {
            return static_cast<std::uint64_t>(a_value.get<std::int64_t>());
        }
        if (a_value.is_string()) {
            const auto& text = a_value.get_ref<const std::string&>();
            std::size_t used = 0;
            try {
                // Base 0 takes the base from the prefix, so "0x10" is 16 and "010" is octal 8. For
                // "42x" only 2 of 3 characters are used, which fails the next test. Text that is
                // no number or is too large throws and ends in the error below.
                const auto value = std::stoull(text, &used, 0);
                // stoull would turn "-1" into the largest 64-bit value instead of failing.
                if (used == text.size() && !text.empty() && text[0] != '-') {
                    return value;
                }
            } catch (const std::exception&) {}
        }
        throw ScenarioError(fmt::format("{} is not an unsigned number: {}", a_what, a_value.dump()));
    }

    float ToFloat(const json& a_value, const char* a_what)
    {
        if (a_value.is_number()) {
            return a_value.get<float>();
        }
        if (a_value.is_string()) {
            const auto& text = a_value.get_ref<const std::string&>();
            if (text == "nan") {
                return std::numeric_limits<float>::quiet_NaN();
            }
            if (text == "inf" || text == "-inf") {
                return text[0] == '-' ? -std::numeric_limits<float>::infinity()
                                      : std::numeric_limits<float>::infinity();
            }
        }
        throw ScenarioError(
            fmt::format("{} is not a number, \"nan\", \"inf\" or \"-inf\": {}", a_what, a_value.dump()));
    }

    std::uint64_t GetU64(const json& a_object, const char* a_key, std::uint64_t a_default)
    {
        // Only a missing key gives the default; a key that holds null reaches ToU64 and is
        // refused.
        if (!a_object.is_object() || !a_object.contains(a_key)) {
            return a_default;
        }
        return ToU64(a_object.at(a_key), a_key);
    }

    std::string Hex(std::uint64_t a_value) { return fmt::format("0x{:X}", a_value); }
}
