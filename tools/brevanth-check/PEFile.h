#pragma once
// Reading a Windows executable or DLL from its file, without loading it: an exported object's
// bytes and the version resource's product version text. (Addresses are judged on the image
// layout the plugin reads, REL::detail::read_layout, which the file's headers give as well.)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    // Why the system's loader refuses to map the image in a_file, in words that follow "it"
    // ("has 65535 sections, more than the 96 the system loads"); none when the loader maps it
    // or when a_file holds no PE headers at all (the readers below tell that). The loader's
    // rules: at most 96 sections, their table inside the file, each section's pages inside the
    // image's size, no section over the one before it, and each section's data inside the file.
    [[nodiscard]] std::optional<std::string> loader_refusal(std::span<const std::uint8_t> a_file);

    class PEFile
    {
    public:
        // Null when a_bytes holds no 64-bit PE image whose headers lie inside it. Keeps a view of a_bytes.
        [[nodiscard]] static std::optional<PEFile> parse(std::span<const std::uint8_t> a_bytes);

        // a_size bytes of the file at the exported name's address, when all of them are in the file.
        [[nodiscard]] std::optional<std::span<const std::uint8_t>> exported(
            std::string_view a_name, std::size_t a_size) const;

        // Whether the system's loader finds the export a_name in the loaded image: its binary search
        // over the sorted names, and an address that is no forwarder into another DLL.
        [[nodiscard]] bool loader_finds(std::string_view a_name) const;

        // The size the file header gives the optional header (0xF0 in an ordinary x64 image).
        [[nodiscard]] std::uint16_t optional_header_size() const noexcept { return _optionalHeaderSize; }

        // The machine the image is built for (its file header's first field).
        [[nodiscard]] std::uint16_t machine() const noexcept { return _machine; }

        // The text of "\StringFileInfo\040904B0\ProductVersion" as the plugin reads it through the
        // version API (as Wine implements it): the resource of type 16 and name 1 in US English or
        // else its first language, its blocks walked by their lengths, the text up to its first NUL
        // and at most its value length.
        [[nodiscard]] std::optional<std::u16string> product_version() const;

    private:
        // The file bytes from an address of the image to the end of its section's data.
        [[nodiscard]] std::span<const std::uint8_t> at_rva(std::uint32_t a_rva) const noexcept;

        // Where a section's data lies in the image and in the file.
        struct Section
        {
            std::uint32_t virtualAddress;
            std::uint32_t virtualSize;
            std::uint32_t rawSize;
            std::uint32_t rawOffset;
        };

        std::span<const std::uint8_t> _bytes;
        std::uint16_t _machine{ 0 };
        std::uint16_t _optionalHeaderSize{ 0 };
        std::uint32_t _exportRva{ 0 };
        std::uint32_t _exportSize{ 0 };
        std::uint32_t _resourceRva{ 0 };
        std::uint32_t _resourceSize{ 0 };
        std::vector<Section> _sections;
        std::vector<std::size_t> _byAddress;  // indexes of _sections, in the order of their addresses
    };
}
