#pragma once
// The host's own writer of format-2 address-library files, independent of the plugin's reader, so a fault shared by
// writer and reader cannot cancel out.

#include "GameVersion.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{
    struct LibraryRow
    {
        std::uint64_t id;
        std::uint64_t offset;
    };

    // Header, then one packed entry per row in the order given, each with the code of fewest operand bytes. An offset
    // that is a multiple of the pointer size is written scaled when that is no longer, and on every other row when it
    // is as short, so files use both forms.
    [[nodiscard]] std::vector<std::uint8_t> EncodeLibrary(std::span<const LibraryRow> a_rows,
        const GameVersion& a_version, std::string_view a_name, std::uint32_t a_pointerSize);

    // "versionlib-1-14-70-0.bin" on Steam, "versionlib-1-14-70-0-1.bin" on the Microsoft Store.
    [[nodiscard]] std::string LibraryFileName(const GameVersion& a_version, bool a_steam);
}
