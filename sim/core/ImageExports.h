#pragma once
// What the script extender reads from a plugin's image before the DLL runs: its machine and a named export, found
// through the export table of the image as mapped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim
{
    inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
    // The headers lie in the image's first page: what is read of a file or a mapping before its size is known.
    inline constexpr std::size_t kHeaderBytes = 0x1000;

    // The size of the mapped image (SizeOfImage of a PE32+ optional header), read from its first
    // bytes; nothing when they are no PE32+ headers.
    [[nodiscard]] std::optional<std::size_t> MappedImageSize(std::span<const std::uint8_t> a_headers);

    // As mapped or as in the file (the headers are laid out alike); nothing when they are no PE32+ headers.
    [[nodiscard]] std::optional<std::uint16_t> ImageMachine(std::span<const std::uint8_t> a_headers);

    struct ImageExport
    {
        std::uint16_t machine{ 0 };
        std::optional<std::uint32_t> rva;  // none: no such export (or one forwarded to another DLL)
    };

    // a_image is the whole mapped image; every read is checked against it.
    [[nodiscard]] std::optional<ImageExport> FindExport(std::span<const std::uint8_t> a_image, std::string_view a_name);
}
