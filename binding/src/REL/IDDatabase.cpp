/*
 * Finds the address library file for the running game and turns it into a table of identifiers and
 * offsets held in named shared memory. The first ensure_loaded runs load, which settles the path
 * and passes it through load_file to read_and_map; find_offset then searches the finished table. A
 * named block that already exists is used as it stands, otherwise this module creates one and
 * decodes into it. Failures to read, check or map end the process with a message, so a return from
 * ensure_loaded means the table is ready.
 */
#include "REL/IDDatabase.h"

#include "REL/BoundedRead.h"
#include "REL/LibraryName.h"
#include "REL/LibraryReader.h"
#include "REL/LibraryText.h"
#include "REL/Module.h"
#include "REL/RunningPlatform.h"
#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"
#include "SFSE/WidePath.h"

#include <cstdlib>
#include <memory>
#include <source_location>

namespace REL
{
    namespace
    {
        // Both are set by addresslib_filename during the load. Constant initialisation makes them
        // readable from other static initialisers, which see kUnknown and false.
        constinit Platform g_platform = Platform::kUnknown;
        constinit bool g_steam = false;

        std::wstring current_folder()
        {
            // Given a null buffer, _wgetcwd allocates the result with malloc, so it has to go back
            // through free. A failure gives an empty folder.
            const std::unique_ptr<wchar_t, decltype(&std::free)> folder(::_wgetcwd(nullptr, 0), &std::free);
            return folder ? std::wstring(folder.get()) : std::wstring();
        }

        // The default a_loc is evaluated at the call, so the log and the box name the check that
        // failed and not this helper.
        [[noreturn]] void fail(database::status_t a_error, const database::opened_t& a_file, std::wstring_view a_path,
            const Version& a_running, std::source_location a_loc = std::source_location::current())
        {
            SFSE::fatal_error(
                database::failure_text(a_error, a_file, SFSE::detail::shown_path(a_path), a_running, g_steam), a_loc);
        }
    }

    IDDatabase& IDDatabase::get() noexcept
    {
        static IDDatabase instance;
        return instance;
    }

    Platform IDDatabase::platform() noexcept { return g_platform; }

    void IDDatabase::ensure_loaded()
    {
        // The acquire load pairs with the release store below: a thread that sees true also sees
        // the finished table and can skip the lock.
        if (!_loaded.load(std::memory_order_acquire)) {
            const std::lock_guard guard(_lock);
            // A thread that waited for the lock finds the flag set and does not load again.
            // Relaxed is enough here because the lock already orders the accesses.
            if (!_loaded.load(std::memory_order_relaxed)) {
                load();
                _loaded.store(true, std::memory_order_release);
            }
        }
    }

    // Takes no lock and loads nothing, so ensure_loaded has to run first. An identifier without a
    // row gives nullopt, which keeps it apart from a row whose offset is 0.
    std::optional<std::uint64_t> IDDatabase::find_offset(std::uint64_t a_id) const noexcept
    {
        const auto* row = database::find(_table, a_id);
        if (!row) {
            return std::nullopt;
        }
        return row->offset;
    }

    void IDDatabase::load()
    {
        ++_loads;
        const auto version = Module::get().version();
        // Stored before the file is read, because the fault texts of ID show this path.
        _path = addresslib_filename();
        (void)load_file(_path, version);
    }

    std::wstring IDDatabase::addresslib_filename()
    {
        const auto version = Module::get().version();

        // Settled before the file name is built; the mapping name later depends on it too.
        g_platform = running_platform();
        if (g_platform == Platform::kSteam) {
            g_steam = true;
        }

        const auto name = database::file_name(version, g_platform);  // ASCII
        auto path = SFSE::detail::join_path(
            SFSE::detail::join_path(current_folder(), L"Data\\SFSE\\Plugins"), std::wstring(name.begin(), name.end()));
        if (database::file_missing(path.c_str())) {
            SFSE::fatal_error(database::missing_file_text(SFSE::detail::shown_path(path)));
        }
        return path;
    }

    bool IDDatabase::load_file(std::wstring_view a_path, const Version& a_version)
    {
        // Any system error on the way (a failed allocation, say) reads as a file that cannot be used.
        try {
            return read_and_map(a_path, a_version);
        } catch (const std::exception&) {
            SFSE::fatal_error(database::short_file_text(SFSE::detail::shown_path(a_path), a_version, g_steam));
        }
    }

    bool IDDatabase::read_and_map(std::wstring_view a_path, const Version& a_version)
    {
        LibraryReader file(a_path);
        if (!file.is_open()) {
            SFSE::fatal_error(database::kOpenFailedText);
        }
        const auto bytes = file.read();
        file.close();
        if (!bytes) {
            fail(database::status_t::short_file, {}, a_path, a_version);
        }

        auto opened = database::open(*bytes, &a_version);
        if (opened.error != database::status_t::none) {
            fail(opened.error, opened, a_path, a_version);
        }
        if (const auto error = database::game_pointer_size(opened.header); error != database::status_t::none) {
            fail(error, opened, a_path, a_version);
        }

        const auto name = SFSE::detail::utf8_to_utf16(database::mapping_name(a_version, g_platform));
        if (!name) {
            SFSE::fatal_error(database::kMapNameText);
        }
        // The file is opened and its header checked even when the block already exists, since the
        // row count in the header gives the size to map.
        const std::size_t size = std::size_t{ opened.header.addressCount } * sizeof(entry_t);
        _table = {};  // the view it lay in goes with the mapping's next open or create
        if (_mapping.open(*name, size)) {
            _table = table_in_mapping(size);
            return true;  // another module of the process filled it
        }

        if (!_mapping.create(*name, size)) {
            SFSE::fatal_error(database::kCreateMappingText);
        }
        // decode writes straight into the shared view, so no second copy of the table is kept.
        _table = table_in_mapping(size);
        if (const auto error = database::decode(opened.entries, opened.header.pointerSize, _table);
            error != database::status_t::none) {
            fail(error, opened, a_path, a_version);
        }
        // Marks that this module did the decoding; the early return for an existing block does not
        // reach it.
        _decoded = true;
        return true;
    }

    // Turns the byte size back into rows: 100 rows mapped as 100 * sizeof(entry_t) bytes give a
    // span of 100.
    std::span<IDDatabase::entry_t> IDDatabase::table_in_mapping(std::size_t a_size) const noexcept
    {
        return { static_cast<entry_t*>(_mapping.view()), a_size / sizeof(entry_t) };
    }
}
