#pragma once
// Reading scenario values: numbers may be written as JSON integers or as text ("0x2705E4", "42").

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace sim
{
    using json = nlohmann::json;

    // A scenario that cannot be played: the host reports it and ends with exit code 2.
    struct ScenarioError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // From an integer or a text in C notation (decimal, 0x hexadecimal).
    [[nodiscard]] std::uint64_t ToU64(const json& a_value, const char* a_what);

    // From a JSON number, or the text "nan", "inf" or "-inf", which JSON cannot write as a number.
    [[nodiscard]] float ToFloat(const json& a_value, const char* a_what);

    template <class T>
    [[nodiscard]] T Get(const json& a_object, const char* a_key, T a_default)
    {
        if (!a_object.is_object() || !a_object.contains(a_key)) {
            return a_default;
        }
        try {
            return a_object.at(a_key).get<T>();
        } catch (const json::exception&) {
            throw ScenarioError(
                std::string("field \"") + a_key + "\" has the wrong type: " + a_object.at(a_key).dump());
        }
    }

    // As ToU64 reads it, or a_default when absent.
    [[nodiscard]] std::uint64_t GetU64(const json& a_object, const char* a_key, std::uint64_t a_default);

    // Form IDs and other numbers in observations are plain JSON integers; a null pointer is null.
    [[nodiscard]] std::string Hex(std::uint64_t a_value);
}
