/*
 * Takes the bytes at the hook sites from the executable's file and has Brevanth::JudgeSite rate
 * them. A site's place is the function's offset plus its own, which the layout maps to a place in
 * the file. A site outside code or past the file's end keeps its initial outside_code reading, so
 * the result has one entry per site.
 */
#include "SiteCheck.h"

#include "REL/PEFormat.h"
#include "REL/PEImage.h"

#include <cstring>

namespace check
{
    namespace
    {
        // ImageBase, in the PE32+ optional header.
        constexpr std::size_t kImageBaseField = 0x18;

        // Where the game loads unless the system moves it, so addresses in texts read as the
        // plugin's would. 0 when the headers are short.
        std::uint64_t preferred_base(std::span<const std::byte> a_file)
        {
            const auto dos = REL::pe::read_le<REL::pe::DosHeader>(a_file, 0);
            if (!dos) {
                return 0;
            }
            // The optional header starts where NtHeaders ends, so the field's offset counts from
            // there.
            const std::size_t field = std::size_t{ dos->ntHeaders } + sizeof(REL::pe::NtHeaders) + kImageBaseField;
            return REL::pe::read_le<std::uint64_t>(a_file, field).value_or(0);
        }
    }

    std::vector<SiteReading> read_sites(
        std::span<const std::byte> a_file, const REL::ImageLayout& a_layout, std::uint64_t a_function)
    {
        const auto base = preferred_base(a_file);
        std::vector<SiteReading> readings;
        for (const auto& site : Brevanth::kHookSites) {
            SiteReading reading{ &site, {}, { Brevanth::SiteState::outside_code } };
            const std::uint64_t at = a_function + site.offset;
            const auto offset = REL::detail::file_offset(a_layout, at, reading.bytes.size());
            // The layout may promise more than the file holds; this bound keeps memcpy inside
            // a_file.
            if (Brevanth::SiteInCode(a_layout, at) && offset && *offset + reading.bytes.size() <= a_file.size()) {
                std::memcpy(reading.bytes.data(), a_file.data() + *offset, reading.bytes.size());
                reading.judged = Brevanth::JudgeSite(reading.bytes, base + at, base, a_layout, nullptr);
            }
            readings.push_back(reading);
        }
        return readings;
    }
}
