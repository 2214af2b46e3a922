#include "REL/Module.h"

#include "REL/PEImage.h"
#include "SFSE/Logger.h"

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
        constexpr char kUnknownProcess[] = "[ProcessHost]";

        // The path of the process's executable, read once; "[ProcessHost]" when it cannot be read.
        const char* process_path()
        {
            static const auto path = [] {
                std::array<char, MAX_PATH + 1> buffer{};
                if (::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())) == 0) {
                    std::copy(std::begin(kUnknownProcess), std::end(kUnknownProcess), buffer.begin());
                }
                return buffer;
            }();
            return path.data();
        }

        // The narrow path came from the ANSI file-name query, so it is widened from the ANSI code page.
        std::optional<std::wstring> widen(const char* a_path)
        {
            const int length = ::MultiByteToWideChar(CP_ACP, 0, a_path, -1, nullptr, 0);
            if (length <= 0) {
                return std::nullopt;
            }
            std::wstring out(static_cast<std::size_t>(length), L'\0');
            if (::MultiByteToWideChar(CP_ACP, 0, a_path, -1, out.data(), length) != length) {
                return std::nullopt;
            }
            out.pop_back();  // the terminating zero
            return out;
        }

        // The readable bytes from the image base on: its headers at least.
        std::span<const std::byte> image_headers(std::uintptr_t a_base)
        {
            MEMORY_BASIC_INFORMATION info{};
            const auto* start = reinterpret_cast<const std::byte*>(a_base);
            if (::VirtualQuery(start, &info, sizeof(info)) == 0) {
                return {};
            }
            const auto end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
            return { start, end - a_base };
        }

        // The "\StringFileInfo\040904B0\ProductVersion" text of a file; nothing when it has none.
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
            if (!::VerQueryValueW(buffer.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) || value == nullptr) {
                return std::nullopt;
            }
            const auto* text = static_cast<const wchar_t*>(value);
            return std::wstring(text, ::wcsnlen(text, length));
        }

        Version read_version(const std::wstring& a_file, const char* a_path)
        {
            const auto text = product_version_text(a_file);
            if (!text) {
                SFSE::fatal_error(fmt::format("failed to read the game's product version: \"{}\" has no readable version resource", a_path));
            }
            const auto parsed = detail::parse_product_version(*text);
            if (!parsed.error.empty()) {
                SFSE::fatal_error(fmt::format("failed to read the game's product version: {}", parsed.error));
            }
            return parsed.version;
        }
    }

    Module& Module::get()
    {
        static std::unordered_map<std::uintptr_t, Module> registry;
        // A module whose first identifiers are resolved on several threads at once asks here
        // concurrently; the lock keeps the first insertion whole.
        static std::mutex lock;
        const auto handle = reinterpret_cast<std::uintptr_t>(::GetModuleHandleA(process_path()));
        const auto key = handle & ~std::uintptr_t{ 3 };
        const std::scoped_lock guard{ lock };
        return registry.try_emplace(key, key).first->second;
    }

    Module::Module(std::uintptr_t a_base)
    {
        if (a_base == 0) {
            SFSE::fatal_error("failed to initializing module info with null module base");
        }
        _base = a_base;
        _layout = detail::read_layout(image_headers(a_base));
        _segments = detail::read_segments(_layout, a_base);

        const char* path = process_path();
        auto filename = widen(path);
        if (!filename) {
            SFSE::fatal_error(fmt::format("failed to convert the game's path \"{}\" to a wide string", path));
        }
        _filename = std::move(*filename);
        _version = read_version(_filename, path);
    }
}
