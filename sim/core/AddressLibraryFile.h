#pragma once
// The address-library file the host puts next to the plugin: generated from the host's own
// symbols, or missing, of another version, cut short, or given byte for byte.

#include "GameOps.h"
#include "Json.h"

#include "REL/Codec.h"
#include "REL/Version.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim
{
    struct LibraryFile
    {
        std::string name;                                // file name in Data\SFSE\Plugins
        std::optional<std::vector<std::uint8_t>> bytes;  // none: no file at all
    };

    // One row per symbol: the identifier and the offset of its function or variable from a_imageBase.
    [[nodiscard]] std::vector<REL::database::entry_t> SymbolRows(const std::vector<Symbol>& a_symbols, std::uintptr_t a_imageBase);

    // a_desc: {"mode": "generated" | "missing" | "mismatched" | "truncated" | "given", ...,
    // "patch": [{"at": offset, "hex": bytes}]}.
    [[nodiscard]] LibraryFile BuildLibraryFile(const json& a_desc, std::vector<REL::database::entry_t> a_rows,
                                               const REL::Version& a_running, REL::Platform a_platform);
}
