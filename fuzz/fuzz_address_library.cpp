// The address-library reader: any bytes fail with a status or decode into a table that sorts,
// looks up and survives an encode/decode round trip.

#include "REL/Codec.h"
#include "REL/Encoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace REL::database;

namespace
{
    void require(bool a_condition)
    {
        if (!a_condition) {
            std::abort();
        }
    }

    status_t decode(std::span<const std::uint8_t> a_file, const REL::Version* a_expected, header_t& a_header,
        std::vector<entry_t>& a_rows)
    {
        auto opened = open(a_file, a_expected);
        a_header = opened.header;
        if (opened.error != status_t::none) {
            return opened.error;
        }
        // open() leaves at least one byte per row, so this stays within the input's size.
        require(opened.header.addressCount <= opened.entries.remaining());
        a_rows.resize(opened.header.addressCount);
        return decode(opened.entries, opened.header.pointerSize, a_rows);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const std::span<const std::uint8_t> input(a_data, a_size);
    header_t header;
    std::vector<entry_t> rows;
    if (decode(input, nullptr, header, rows) != status_t::none) {
        return 0;
    }

    for (std::size_t i = 1; i < rows.size(); ++i) {
        require(rows[i - 1].id <= rows[i].id);
    }
    for (const auto& row : rows) {
        const auto* found = find(rows, row.id);
        require(found && found->id == row.id);
    }

    const auto again = encode(rows, header.version, header.name, header.pointerSize);
    header_t header2;
    std::vector<entry_t> rows2;
    require(decode(again, &header.version, header2, rows2) == status_t::none);
    require(rows2 == rows);
    return 0;
}
