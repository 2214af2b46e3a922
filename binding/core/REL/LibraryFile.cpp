#include "REL/LibraryFile.h"

#include "REL/LibraryText.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace REL::database
{
    std::optional<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& a_path)
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(a_path, error)) {
            return std::nullopt;
        }
        std::ifstream in(a_path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return bytes;
    }

    judged_t judge(std::span<const std::uint8_t> a_file, const Version* a_running, std::string_view a_path, bool a_steam)
    {
        judged_t out{ open(a_file, a_running), status_t::none, {}, {} };
        const Version running = a_running ? *a_running : out.opened.header.version;
        auto status = out.opened.error;
        // The loader refuses another scale than the game's pointers before it decodes anything.
        if (a_running && status == status_t::none) {
            status = game_pointer_size(out.opened.header);
        }
        if (status == status_t::none) {
            out.rows.resize(out.opened.header.addressCount);
            auto entries = out.opened.entries;
            status = decode(entries, out.opened.header.pointerSize, out.rows);
        }
        if (status != status_t::none) {
            out.status = status;
            out.failure = failure_text(status, out.opened, a_path, running, a_steam);
            out.rows.clear();
        }
        return out;
    }
}
