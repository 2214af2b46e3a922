#pragma once
// REL::IDDatabase: the decoded address library of the running game, shared by every module of the
// process through a named mapping, loaded once on the first resolution.

#include "REL/Codec.h"
#include "REL/LibraryName.h"
#include "REL/SharedMapping.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace REL
{
    class IDDatabase
    {
    public:
        using entry_t = database::entry_t;

        [[nodiscard]] static IDDatabase& get() noexcept;

        // Loads the library unless it is loaded; later calls only read the flag.
        void ensure_loaded();

        // The identifier's offset from the module base; nullopt when the table lacks it.
        [[nodiscard]] std::optional<std::uint64_t> find_offset(std::uint64_t a_id) const noexcept;

        // Empty before the load.
        [[nodiscard]] const std::wstring& path() const noexcept { return _path; }

        // Platform detected while the file name was built (kUnknown before that).
        [[nodiscard]] static Platform platform() noexcept;

        // For tests: whether this module decoded the table itself (a module that found the
        // mapping decodes nothing), and how many loads ran in this module.
        [[nodiscard]] bool decoded() const noexcept { return _decoded; }
        [[nodiscard]] std::uint32_t loads() const noexcept { return _loads; }

        constexpr IDDatabase() noexcept = default;
        IDDatabase(const IDDatabase&) = delete;
        IDDatabase& operator=(const IDDatabase&) = delete;

    private:
        void load();
        [[nodiscard]] std::wstring addresslib_filename();
        bool load_file(std::wstring_view a_path, const Version& a_version);
        bool read_and_map(std::wstring_view a_path, const Version& a_version);
        // The table of a_size bytes at the start of the mapping's view.
        [[nodiscard]] std::span<entry_t> table_in_mapping(std::size_t a_size) const noexcept;

        SharedMapping _mapping{};
        std::span<entry_t> _table{};
        std::wstring _path{};
        std::atomic<bool> _loaded{ false };
        std::mutex _lock{};
        bool _decoded{ false };
        std::uint32_t _loads{ 0 };
    };
}
