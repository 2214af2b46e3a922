#pragma once
// Number-to-text rules of the log's descriptors.

#include <cstdint>
#include <string>

// Upper-case hexadecimal, no prefix, no leading zeros; empty for 0 (a null pointer).
[[nodiscard]] std::string GetAddressString(std::uintptr_t a_address);
[[nodiscard]] inline std::string GetAddressString(const void* a_pointer)
{
    return GetAddressString(reinterpret_cast<std::uintptr_t>(a_pointer));
}

// Exactly eight upper-case hexadecimal digits, zero-filled; empty for 0.
[[nodiscard]] std::string GetFormIDString(std::uint32_t a_formID);
