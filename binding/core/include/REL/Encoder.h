#pragma once
// Writing an address-library file (versionlib's encode and the tests' fixtures).

#include "REL/Codec.h"
#include "REL/Version.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace REL::database
{
    // A format-2 file holding the rows (any order), each with its shortest packed entry.
    [[nodiscard]] std::vector<std::uint8_t> encode(std::span<const entry_t> a_rows, const Version& a_version,
        std::string_view a_name, std::uint32_t a_pointerSize = 8);
}
