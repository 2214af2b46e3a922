#pragma once
// The address-library format: header, packed entries, decoding and lookup. Shared by the Windows loader, versionlib and
// brevanth-check.

#include "REL/AddressCheck.h"
#include "REL/Version.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace REL::database
{
    // The only file format this reader understands.
    inline constexpr std::uint32_t kFormat = 2;

    // The scale of every file made for the 64-bit game. The game's loader refuses others: a wrong scale shifts each
    // scaled offset a little and leaves it plausible.
    inline constexpr std::uint32_t kGamePointerSize = 8;

    // Operand bytes of each code (the same table for identifier and offset).
    inline constexpr std::uint8_t kOperandSize[8] = { 8, 0, 1, 1, 2, 2, 2, 4 };

    // An entry's type byte: bits 0-3 the identifier's code (one above 7 is unhandled), bits 4-6
    // the offset's code, bit 7 set when the offset counts in pointer sizes (scaled).
    inline constexpr unsigned kCodeMask = 0x7;  // the codes the table knows, 0 to 7
    inline constexpr unsigned kIdCodeMask = 0xF;
    inline constexpr unsigned kUnhandledIdBit = 0x8;  // set in every identifier code above 7
    inline constexpr unsigned kOffsetCodeShift = 4;
    inline constexpr unsigned kScaledShift = 7;
    inline constexpr unsigned kScaledBit = 1u << kScaledShift;

    [[nodiscard]] constexpr unsigned id_code(unsigned a_type) noexcept { return a_type & kIdCodeMask; }
    [[nodiscard]] constexpr unsigned offset_code(unsigned a_type) noexcept
    {
        return (a_type >> kOffsetCodeShift) & kCodeMask;
    }
    [[nodiscard]] constexpr bool is_scaled(unsigned a_type) noexcept { return (a_type & kScaledBit) != 0; }
    [[nodiscard]] constexpr std::uint8_t type_byte(unsigned a_idCode, unsigned a_offsetCode, bool a_scaled) noexcept
    {
        return static_cast<std::uint8_t>(a_idCode | (a_offsetCode << kOffsetCodeShift) | (a_scaled ? kScaledBit : 0));
    }
    // The longest entry: type byte, 8-byte identifier, 8-byte offset.
    inline constexpr std::size_t kLongestEntry = 17;

    // One table row: identifier, then offset from the game module's base.
    struct entry_t
    {
        std::uint64_t id;
        std::uint64_t offset;

        friend constexpr bool operator==(const entry_t&, const entry_t&) noexcept = default;
    };
    static_assert(sizeof(entry_t) == 16);

    enum class status_t : std::uint8_t
    {
        none,
        short_file,           // the bytes end inside the header or the entries
        unsupported_format,   // format field other than 2
        unhandled_type,       // type byte with a low nibble above 7
        version_mismatch,     // header version other than the expected one
        zero_pointer_size,    // a scaled entry in a file whose pointer size is 0
        no_entries,           // a header that names 0 entries: nothing a game could use
        foreign_pointer_size  // a pointer size other than the game's (see game_pointer_size)
    };

    // Little-endian reads over a byte span; a read past the end fails and consumes nothing.
    class reader_t
    {
    public:
        constexpr explicit reader_t(std::span<const std::uint8_t> a_bytes) noexcept : _bytes(a_bytes) {}

        template <class T>
        [[nodiscard]] bool read(T& a_value) noexcept
        {
            if (remaining() < sizeof(T)) {
                return false;
            }
            std::memcpy(&a_value, _bytes.data() + _pos, sizeof(T));
            _pos += sizeof(T);
            return true;
        }

        [[nodiscard]] bool skip(std::size_t a_count) noexcept
        {
            if (remaining() < a_count) {
                return false;
            }
            _pos += a_count;
            return true;
        }

        [[nodiscard]] constexpr std::size_t remaining() const noexcept { return _bytes.size() - _pos; }
        [[nodiscard]] constexpr std::size_t position() const noexcept { return _pos; }
        [[nodiscard]] constexpr std::span<const std::uint8_t> rest() const noexcept { return _bytes.subspan(_pos); }

    private:
        std::span<const std::uint8_t> _bytes;
        std::size_t _pos{ 0 };
    };

    struct header_t
    {
        // Up to 19 bytes of the file's name and a terminating zero; longer names are cut to 19.
        char name[20]{};
        Version version{};
        std::uint32_t pointerSize{ 0 };
        std::uint32_t addressCount{ 0 };

        // Reads the fields in file order, each version number cut to 16 bits. On
        // unsupported_format, a_format holds the format that was read.
        [[nodiscard]] status_t read(reader_t& a_in, std::uint32_t& a_format) noexcept;
    };

    // Checked up to the entries. The count must fit the rest at one byte per entry, so a huge count is found short
    // before anything is reserved. a_expected null: no version to compare.
    struct opened_t
    {
        status_t error{ status_t::none };
        std::uint32_t format{ 0 };
        header_t header{};
        reader_t entries{ {} };
    };
    [[nodiscard]] opened_t open(std::span<const std::uint8_t> a_file, const Version* a_expected) noexcept;

    // Decodes exactly a_rows.size() packed entries from a_in into a_rows, in file order, and
    // tells whether they came out ascending by identifier.
    struct unpacked_t
    {
        status_t status;
        bool ascending;
    };
    [[nodiscard]] unpacked_t unpack(reader_t& a_in, std::uint32_t a_pointerSize, std::span<entry_t> a_rows) noexcept;

    // Ascending by identifier, ties in file order.
    void sort(std::span<entry_t> a_rows) noexcept;

    // The table as the loader keeps it: unpacked, then sorted unless it came out sorted.
    [[nodiscard]] status_t decode(reader_t& a_in, std::uint32_t a_pointerSize, std::span<entry_t> a_rows) noexcept;

    // The row with exactly this identifier in a sorted table, or null.
    [[nodiscard]] const entry_t* find(std::span<const entry_t> a_rows, std::uint64_t a_id) noexcept;

    // The game's own test: foreign_pointer_size unless the pointer size is kGamePointerSize.
    [[nodiscard]] status_t game_pointer_size(const header_t& a_header) noexcept;

}
