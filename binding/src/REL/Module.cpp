/*
 * Describes the loaded game executable and keeps the result for the life of the process.
 * Module::get finds the executable's handle and builds a Module the first time that handle is
 * seen. The constructor reads the image headers in memory into a layout, derives the segments from
 * it and takes the version from the file's resource. A null base, or a product version that is
 * absent or cannot be parsed, ends the process.
 */
#include "REL/Module.h"

#include "REL/PEImage.h"
#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace REL
{
    namespace
    {
        constexpr wchar_t kUnknownProcess[] = L"[ProcessHost]";

        // Read once; "[ProcessHost]" when it cannot be. Wide, because a narrow path carries "?" for characters outside
        // the ANSI code page and names no loaded module.
        const wchar_t* process_path()
        {
            // The language runs this initialiser once even when several threads arrive together,
            // and the buffer is static, so the returned pointer stays valid.
            static const auto path = [] {
                std::array<wchar_t, MAX_PATH + 1> buffer{};
                if (::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())) == 0) {
                    std::copy(std::begin(kUnknownProcess), std::end(kUnknownProcess), buffer.begin());
                }
                return buffer;
            }();
            return path.data();
        }

        // The readable bytes from the image base on: its headers at least.
        std::span<const std::byte> image_headers(std::uintptr_t a_base)
        {
            MEMORY_BASIC_INFORMATION info{};
            const auto* start = reinterpret_cast<const std::byte*>(a_base);
            if (::VirtualQuery(start, &info, sizeof(info)) == 0) {
                return {};
            }
            // The region is counted from info.BaseAddress, so its end is worked out first and the
            // length then taken from a_base: a region of 0x1000 bytes at 0x140000000 with the same
            // a_base gives 0x1000 bytes.
            const auto end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
            return { start, end - a_base };
        }

        Version read_version(const std::wstring& a_file)
        {
            const auto text = detail::product_version_text(a_file);
            if (!text) {
                SFSE::fatal_error(detail::no_version_resource_text(SFSE::detail::shown_path(a_file)));
            }
            const auto parsed = detail::parse_product_version(*text);
            if (!parsed.error.empty()) {
                SFSE::fatal_error(detail::bad_product_version_text(parsed.error));
            }
            return parsed.version;
        }
    }

    namespace detail
    {
        std::optional<std::wstring> product_version_text(const std::wstring& a_file)
        {
            DWORD ignored = 0;
            const DWORD size = ::GetFileVersionInfoSizeW(a_file.c_str(), &ignored);
            if (size == 0) {
                return std::nullopt;
            }
            std::vector<std::byte> buffer(size);
            if (!::GetFileVersionInfoW(a_file.c_str(), 0, size, buffer.data())) {
                return std::nullopt;
            }
            void* value = nullptr;
            UINT length = 0;
            // The answer points into buffer, so the text has to be copied out before the function
            // returns.
            if (!::VerQueryValueW(buffer.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) ||
                value == nullptr) {
                return std::nullopt;
            }
            const auto* text = static_cast<const wchar_t*>(value);
            return std::wstring(text, ::wcsnlen(text, length));
        }
    }

    Module& Module::get()
    {
        static std::unordered_map<std::uintptr_t, Module> registry;
        // A module whose first identifiers are resolved on several threads at once asks here
        // concurrently; the lock keeps the first insertion whole.
        static std::mutex lock;
        // Null when the path names no loaded module, as with "[ProcessHost]"; the constructor then
        // stops on base 0.
        const auto handle = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(process_path()));
        // Windows uses the low two bits of a handle to mark modules loaded as data. Clearing them
        // leaves the base address, so 0x140000002 becomes 0x140000000.
        const auto key = handle & ~std::uintptr_t{ 3 };
        const std::scoped_lock guard{ lock };
        // A Module is built only when the key is new. An unordered_map never moves its elements,
        // so references handed out earlier survive later insertions.
        return registry.try_emplace(key, key).first->second;
    }

    Module::Module(std::uintptr_t a_base)
    {
        if (a_base == 0) {
            SFSE::fatal_error("failed to initializing module info with null module base");
        }
        _base = a_base;
        // The order matters from here on: the segments are derived from the layout, and the
        // version is read from the file named by _filename.
        _layout = detail::read_layout(image_headers(a_base));
        _segments = detail::read_segments(_layout, a_base);
        _filename = process_path();
        _version = read_version(_filename);
    }
}
