#pragma once
// The address-library file the host puts next to the plugin: generated from the host's own
// symbols, or missing, of another version, cut short, or given byte for byte.

#include "GameOps.h"
#include "GameVersion.h"
#include "Json.h"
#include "LibraryEncoder.h"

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
        bool folder{ false };                            // a folder of that name in its place
    };

    // The offset of each symbol's function or variable from a_imageBase.
    [[nodiscard]] std::vector<LibraryRow> SymbolRows(const std::vector<Symbol>& a_symbols, std::uintptr_t a_imageBase);

    // a_desc: {"mode": "generated" | "missing" | "mismatched" | "truncated" | "given" | "folder", ...,
    // "patch": [{"at": offset, "hex": bytes}]}.
    [[nodiscard]] LibraryFile BuildLibraryFile(
        const json& a_desc, std::vector<LibraryRow> a_rows, const GameVersion& a_running, bool a_steam);
}
