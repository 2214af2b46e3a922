/*
 * Formats addresses, form IDs and whole form descriptors as text, with zero giving an empty
 * string.
 */
#include "TextRules.h"

#include <fmt/format.h>

std::string GetAddressString(std::uintptr_t a_address)
{
    return a_address == 0 ? std::string{} : fmt::format("{:X}", a_address);
}

std::string GetFormIDString(std::uint32_t a_formID)
{
    // Padded to eight digits: 0x14 becomes "00000014".
    return a_formID == 0 ? std::string{} : fmt::format("{:08X}", a_formID);
}

std::string BuildDescriptor(const void* a_form, std::uint32_t a_formID, std::optional<std::string_view> a_name,
    std::optional<std::string_view> a_editorID)
{
    std::string text = "[";
    text += GetAddressString(a_form);
    text += " | ";
    text += GetFormIDString(a_formID);
    // An absent name drops the whole part, while a present but empty one shows a placeholder, as
    // in "[1F0 | 00000014 | {unnamed}]".
    if (a_name) {
        text += " | ";
        text += a_name->empty() ? std::string_view{ "{unnamed}" } : *a_name;
    }
    if (a_editorID) {
        text += " | ";
        text += a_editorID->empty() ? std::string_view{ "{no_edid}" } : *a_editorID;
    }
    text += "]";
    return text;
}
