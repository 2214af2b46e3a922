#pragma once
// Number-to-text rules and the layout of the log's form and reference descriptors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Upper-case hexadecimal, no prefix, no leading zeros; empty for 0 (a null pointer).
[[nodiscard]] std::string GetAddressString(std::uintptr_t a_address);
[[nodiscard]] inline std::string GetAddressString(const void* a_pointer)
{
    return GetAddressString(reinterpret_cast<std::uintptr_t>(a_pointer));
}

// Exactly eight upper-case hexadecimal digits, zero-filled; empty for 0.
[[nodiscard]] std::string GetFormIDString(std::uint32_t a_formID);

// What a descriptor of a null form or reference reads.
inline constexpr std::string_view kNullFormDescriptor = "!!! ERROR: nullptr form !!!";

// "[address | form ID | name | editor ID]". A part given as nullopt is left out; an empty name
// reads "{unnamed}" and an empty editor ID "{no_edid}".
[[nodiscard]] std::string BuildDescriptor(const void* a_form, std::uint32_t a_formID,
    std::optional<std::string_view> a_name, std::optional<std::string_view> a_editorID);
