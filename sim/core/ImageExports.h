#pragma once
// What the script extender reads from a plugin's image before the DLL runs: the machine it was
// built for and the address of a named export, found by walking the export table of the image
// as the system mapped it (sections at their virtual addresses; no code of the DLL has run).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sim
{
    // The machine field of an image for 64-bit x86.
    inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
    // The headers lie in the image's first page: what is read of a file or a mapping before its size is known.
    inline constexpr std::size_t kHeaderBytes = 0x1000;

    // The size of the mapped image (SizeOfImage of a PE32+ optional header), read from its first
    // bytes; nothing when they are no PE32+ headers.
    [[nodiscard]] std::optional<std::size_t> MappedImageSize(std::span<const std::uint8_t> a_headers);

    // The machine field of the PE headers at the start of a_headers (as mapped, or as in the
    // file: the headers are laid out alike); nothing when they are no PE32+ headers.
    [[nodiscard]] std::optional<std::uint16_t> ImageMachine(std::span<const std::uint8_t> a_headers);

    struct ImageExport
    {
        std::uint16_t machine{ 0 };
        std::optional<std::uint32_t> rva;  // none: no such export (or one forwarded to another DLL)
    };

    // a_image: the whole mapped image. Nothing when its headers are damaged; every read is
    // checked against the span.
    [[nodiscard]] std::optional<ImageExport> FindExport(std::span<const std::uint8_t> a_image, std::string_view a_name);
}
