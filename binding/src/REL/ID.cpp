#include "REL/ID.h"

#include "REL/BoundedRead.h"
#include "REL/IDDatabase.h"
#include "REL/LibraryName.h"
#include "REL/LibraryReader.h"
#include "REL/LibraryText.h"
#include "REL/Module.h"
#include "REL/RunningPlatform.h"
#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

#include <windows.h>

#include <source_location>

#include <filesystem>
#include <optional>
#include <vector>

namespace REL
{
    namespace
    {
        constinit Platform g_platform = Platform::kUnknown;
        constinit bool g_steam = false;

        // Fatal with the text for a_error, reported at the caller's line.
        [[noreturn]] void fail(database::status_t a_error, const database::opened_t& a_file, std::wstring_view a_path,
            const Version& a_running, std::source_location a_loc = std::source_location::current())
        {
            SFSE::fatal_error(database::failure_text(a_error, a_file, SFSE::detail::shown_path(a_path), a_running, g_steam), a_loc);
        }
    }

    std::uintptr_t ID::address(AddressKind a_kind) const
    {
        const auto& module = Module::get();
        auto& library = IDDatabase::get();
        library.ensure_loaded();
        const auto offset = library.id2offset(_id);
        if (!address_fits(module.layout(), a_kind, offset)) {
            SFSE::fatal_error(database::damaged_address_text(_id, offset, a_kind, SFSE::detail::shown_path(library.path())));
        }
        return module.base() + offset;
    }

    IDDatabase& IDDatabase::get() noexcept
    {
        static IDDatabase instance;
        return instance;
    }

    IDDatabase::~IDDatabase() { release(); }

    Platform IDDatabase::platform() noexcept { return g_platform; }

    void IDDatabase::ensure_loaded()
    {
        if (!_loaded.load(std::memory_order_acquire)) {
            const std::lock_guard guard(_lock);
            if (!_loaded.load(std::memory_order_relaxed)) {
                load();
                _loaded.store(true, std::memory_order_release);
            }
        }
    }

    std::uint64_t IDDatabase::id2offset(std::uint64_t a_id) const
    {
        const auto* row = database::find(_table, a_id);
        if (!row) {
            SFSE::fatal_error(database::unknown_id_text(a_id));
        }
        return row->offset;
    }

    void IDDatabase::load()
    {
        ++_loads;
        const auto version = Module::get().version();
        _path = addresslib_filename();
        (void)load_file(_path, version);
    }

    std::wstring IDDatabase::addresslib_filename()
    {
        const auto version = Module::get().version();

        g_platform = running_platform();
        if (g_platform == Platform::kSteam) {
            g_steam = true;
        }

        std::error_code error;
        auto path = std::filesystem::current_path(error);
        path /= L"Data\\SFSE\\Plugins";
        path /= database::file_name(version, g_platform);
        if (database::file_missing(path)) {
            SFSE::fatal_error(database::missing_file_text(SFSE::detail::shown_path(path.native())));
        }
        return path.native();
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
        const std::size_t size = std::size_t{ opened.header.addressCount } * sizeof(entry_t);
        if (open_mapping(*name, size)) {
            return true;  // another module of the process filled it
        }

        create_mapping(*name, size);
        if (const auto error = database::decode(opened.entries, opened.header.pointerSize, _table); error != database::status_t::none) {
            fail(error, opened, a_path, a_version);
        }
        _decoded = true;
        return true;
    }

    bool IDDatabase::open_mapping(const std::wstring& a_name, std::size_t a_size)
    {
        release();
        _mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, a_name.c_str());
        if (!_mapping) {
            return false;
        }
        _view = ::MapViewOfFile(_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, a_size);
        if (!_view) {
            ::CloseHandle(_mapping);
            _mapping = nullptr;
            return false;
        }
        _table = { static_cast<entry_t*>(_view), a_size / sizeof(entry_t) };
        return true;
    }

    void IDDatabase::create_mapping(const std::wstring& a_name, std::size_t a_size)
    {
        release();
        _mapping = ::OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, a_name.c_str());
        if (!_mapping) {
            const auto size = static_cast<std::uint64_t>(a_size);
            _mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                static_cast<DWORD>(size), a_name.c_str());
        }
        if (_mapping) {
            _view = ::MapViewOfFile(_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, a_size);
        }
        if (!_mapping || !_view) {
            SFSE::fatal_error(database::kCreateMappingText);
        }
        _table = { static_cast<entry_t*>(_view), a_size / sizeof(entry_t) };
    }

    void IDDatabase::release() noexcept
    {
        if (_view) {
            ::UnmapViewOfFile(_view);
            _view = nullptr;
        }
        if (_mapping) {
            ::CloseHandle(_mapping);
            _mapping = nullptr;
        }
        _table = {};
    }
}
