#include "TextRules.h"

#include <fmt/format.h>

std::string GetAddressString(std::uintptr_t a_address)
{
    return a_address == 0 ? std::string{} : fmt::format("{:X}", a_address);
}

std::string GetFormIDString(std::uint32_t a_formID)
{
    return a_formID == 0 ? std::string{} : fmt::format("{:08X}", a_formID);
}
