#pragma once
// A Windows executable or DLL read from its file without loading it: an exported object's bytes
// and the product version. Addresses are judged by the plugin's own REL::detail::read_layout.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace check
{
    // Why the loader refuses the image, in words that follow "it" ("has 65535 sections, more than
    // the 96 the system loads"); none when it maps it, or with no PE headers (parse tells that).
    // Its rules: at most 96 sections, their table inside the file, each section's pages inside the
    // image's size, no section over the one before, each section's data inside the file.
    [[nodiscard]] std::optional<std::string> loader_refusal(std::span<const std::uint8_t> a_file);

    class PEFile
    {
    public:
        // Null without a 64-bit PE image whose headers lie inside a_bytes. Keeps a view of a_bytes.
        [[nodiscard]] static std::optional<PEFile> parse(std::span<const std::uint8_t> a_bytes);

        // a_size bytes at the export's address, when all of them are in the file.
        [[nodiscard]] std::optional<std::span<const std::uint8_t>> exported(
            std::string_view a_name, std::size_t a_size) const;

        // As the loader finds it: a binary search over the sorted names, and no forwarder.
        [[nodiscard]] bool loader_finds(std::string_view a_name) const;

        // 0xF0 in an ordinary x64 image.
        [[nodiscard]] std::uint16_t optional_header_size() const noexcept { return _optionalHeaderSize; }

        [[nodiscard]] std::uint16_t machine() const noexcept { return _machine; }

        // "\StringFileInfo\040904B0\ProductVersion" as the plugin reads it through Wine's version
        // API: resource 16/1 in US English or else its first language, blocks walked by their
        // lengths, the text up to its first NUL and at most its value length.
        [[nodiscard]] std::optional<std::u16string> product_version() const;

    private:
        // To the end of the section's data.
        [[nodiscard]] std::span<const std::uint8_t> at_rva(std::uint32_t a_rva) const noexcept;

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
        std::vector<std::size_t> _byAddress;  // indexes of _sections by address
    };
}
