#pragma once
// Reading a Windows executable or DLL from its file, without loading it: the image size and
// sections, an exported object's bytes, and the version resource's product version text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace check
{
    struct Section
    {
        char name[9]{};
        std::uint32_t virtualAddress{ 0 };
        std::uint32_t virtualSize{ 0 };
        std::uint32_t rawSize{ 0 };
        std::uint32_t rawOffset{ 0 };
        std::uint32_t characteristics{ 0 };
    };

    class PEFile
    {
    public:
        // Null when a_bytes holds no 64-bit PE image whose headers lie inside it.
        [[nodiscard]] static std::optional<PEFile> parse(std::span<const std::uint8_t> a_bytes);

        [[nodiscard]] std::uint32_t image_size() const noexcept { return _imageSize; }
        [[nodiscard]] const std::vector<Section>& sections() const noexcept { return _sections; }
        // The file's first bytes: the headers, laid out as in the loaded image.
        [[nodiscard]] std::span<const std::uint8_t> headers() const noexcept { return _bytes.first(_headersSize); }

        // a_size bytes of the file at the exported name's address, when all of them are in the file.
        [[nodiscard]] std::optional<std::span<const std::uint8_t>> exported(std::string_view a_name, std::size_t a_size) const;

        // The text of "\StringFileInfo\040904B0\ProductVersion", as the version API answers it.
        [[nodiscard]] std::optional<std::u16string> product_version() const;

    private:
        // The file bytes from an address of the image to the end of its section's data.
        [[nodiscard]] std::span<const std::uint8_t> at_rva(std::uint32_t a_rva) const noexcept;

        std::span<const std::uint8_t> _bytes;
        std::size_t _headersSize{ 0 };
        std::uint32_t _imageSize{ 0 };
        std::uint32_t _exportRva{ 0 };
        std::uint32_t _resourceRva{ 0 };
        std::vector<Section> _sections;
    };
}
