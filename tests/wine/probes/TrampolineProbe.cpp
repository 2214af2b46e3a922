// Test DLL for the module descriptor and the trampoline, run inside the simulated game.

#include "REL/Module.h"
#include "REL/PEImage.h"
#include "SFSE/Trampoline.h"
#include "SFSE/Unicode.h"

#include <windows.h>

#include "Probe.h"
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using json = probe::json;
    using probe::answer;

    // Lines the binding writes to the default logger, at every level, as "<level>|<text>".
    class LogCapture
    {
    public:
        LogCapture()
        {
            auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(_out);
            auto logger = std::make_shared<spdlog::logger>("probe", sink);
            logger->set_pattern("%l|%v");
            logger->set_level(spdlog::level::trace);
            spdlog::set_default_logger(std::move(logger));
        }

        // The lines written since the last call.
        json take()
        {
            json lines = json::array();
            std::istringstream in(_out.str());
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                lines.push_back(line);
            }
            _out.str({});
            return lines;
        }

    private:
        std::ostringstream _out;
    };

    json segment_json(const REL::Segment& a_segment)
    {
        return { { "address", a_segment.address() }, { "size", a_segment.size() } };
    }

    json bytes_json(std::uintptr_t a_address, std::size_t a_count)
    {
        json out = json::array();
        for (std::size_t i = 0; i < a_count; ++i) {
            out.push_back(reinterpret_cast<const std::uint8_t*>(a_address)[i]);
        }
        return out;
    }

    // The first address above a_near, by allocation granularity, where a_place succeeds.
    template <class Place>
    void* place_near(std::uintptr_t a_near, Place a_place)
    {
        const std::uintptr_t step = 0x10000;
        for (std::uintptr_t address = (a_near + step) & ~(step - 1); address < a_near + 0x40000000; address += step) {
            if (void* placed = a_place(address)) {
                return placed;
            }
        }
        return nullptr;
    }

    void* code_page_near(std::uintptr_t a_near)
    {
        return place_near(a_near, [](std::uintptr_t a_address) {
            return ::VirtualAlloc(
                reinterpret_cast<void*>(a_address), 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        });
    }

    // A stand-in for a game function that calls another one:
    //   sub rsp, 28h / call callee / add rsp, 28h / ret
    // and the callee: mov eax, a_value / ret. Returns the function; a_site gets the call's address.
    std::uintptr_t emit_caller(std::uint8_t*& a_cursor, std::uint32_t a_value, std::uintptr_t& a_site)
    {
        const auto function = reinterpret_cast<std::uintptr_t>(a_cursor);
        std::uint8_t* callee = a_cursor + 16;
        const auto displacement = static_cast<std::int32_t>(callee - (a_cursor + 9));
        const std::array<std::uint8_t, 14> caller{ 0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28,
            0xC3 };
        std::memcpy(a_cursor, caller.data(), caller.size());
        std::memcpy(a_cursor + 5, &displacement, 4);
        const std::array<std::uint8_t, 6> body{ 0xB8, 0, 0, 0, 0, 0xC3 };
        std::memcpy(callee, body.data(), body.size());
        std::memcpy(callee + 1, &a_value, 4);
        a_site = function + 4;
        a_cursor += 32;
        return function;
    }

    using Callee = int (*)();
    std::array<Callee, 3> g_displaced{};

    // The hooks call on to the callee their site called before.
    int HookA() { return 1000 + g_displaced[0](); }
    int HookB() { return 2000 + g_displaced[1](); }
    int HookC() { return 3000 + g_displaced[2](); }
    int HookD() { return 4000; }

    // A read-only file view near a_near: VirtualProtect cannot make it writable.
    std::uintptr_t read_only_view_near(std::uintptr_t a_near, const std::array<std::uint8_t, 16>& a_bytes)
    {
        std::array<wchar_t, MAX_PATH + 1> folder{};
        std::array<wchar_t, MAX_PATH + 1> path{};
        ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        ::GetTempFileNameW(folder.data(), L"prb", 0, path.data());
        HANDLE file = ::CreateFileW(path.data(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 0;
        }
        DWORD written = 0;
        ::WriteFile(file, a_bytes.data(), static_cast<DWORD>(a_bytes.size()), &written, nullptr);
        HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping == nullptr) {
            return 0;
        }
        void* view = place_near(a_near, [mapping](std::uintptr_t a_address) {
            return ::MapViewOfFileEx(mapping, FILE_MAP_READ, 0, 0, 0, reinterpret_cast<void*>(a_address));
        });
        return reinterpret_cast<std::uintptr_t>(view);
    }

    std::uintptr_t address_of(int (*a_function)()) { return reinterpret_cast<std::uintptr_t>(a_function); }
}

// The descriptor of the process's executable, asked for twice.
PROBE ModuleInfo(const char*)
{
    const auto& module = REL::Module::get();
    const auto& again = REL::Module::get();
    json slots = json::array();
    for (std::size_t slot = 0; slot < REL::Segment::total; ++slot) {
        slots.push_back(segment_json(module.segment(static_cast<REL::Segment::Name>(slot))));
    }
    std::array<wchar_t, MAX_PATH + 1> path{};
    ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return answer({
        { "base", module.base() },
        { "exe_handle", reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)) },
        { "slots", slots },
        { "version", module.version().string() },
        { "filename_matches", module.filename() == path.data() },
        { "filename", SFSE::detail::utf16_to_utf8(module.filename()).value_or("") },
        { "same_descriptor", &module == &again },
    });
}

// The product version of the file at UTF-8 a_path, as the descriptor reads it: text (or null) and version.
PROBE ProductVersionOf(const char* a_path)
{
    const auto text = REL::detail::product_version_text(SFSE::detail::utf8_to_utf16(a_path).value_or(L""));
    if (!text) {
        return answer({ { "text", nullptr } });
    }
    const auto parsed = REL::detail::parse_product_version(*text);
    return answer({ { "text", SFSE::detail::utf16_to_utf8(*text).value_or("?") },
        { "version", parsed.version.string() }, { "error", parsed.error } });
}

// Whether the system maps the file as an image, without running or binding any of it.
PROBE ImageMaps(const char* a_path)
{
    const auto path = SFSE::detail::utf8_to_utf16(a_path).value_or(L"");
    const HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    const DWORD error = module ? 0 : ::GetLastError();
    if (module) {
        ::FreeLibrary(module);
    }
    return answer({ { "maps", module != nullptr }, { "error", error } });
}

// A descriptor for base 0: the fatal stop.
PROBE ModuleNullBase(const char*)
{
    REL::Module module{ 0 };
    return answer({ { "base", module.base() } });
}

// The default trampoline, created near the game's code, with three hooks on three call sites,
// a fourth site sharing the first hook, and a site whose protection cannot be changed.
PROBE Hooks(const char*)
{
    LogCapture log;
    json out;
    const auto code = REL::Module::get().segment(REL::Segment::textx);
    out["code"] = segment_json(code);

    auto& trampoline = SFSE::GetDefaultTrampoline();
    out["before"] = { { "block", reinterpret_cast<std::uintptr_t>(trampoline.block()) },
        { "capacity", trampoline.capacity() } };
    trampoline.create(256);
    const auto block = reinterpret_cast<std::uintptr_t>(trampoline.block());
    out["created"] = { { "block", block }, { "capacity", trampoline.capacity() }, { "used", trampoline.used() },
        { "bytes", bytes_json(block, 256) }, { "stats", trampoline.stats_line() }, { "log", log.take() } };

    auto* page = static_cast<std::uint8_t*>(code_page_near(block));
    if (page == nullptr) {
        return answer({ { "error", "no code page near the block" } });
    }
    std::uint8_t* cursor = page;
    std::array<std::uintptr_t, 4> functions{};
    std::array<std::uintptr_t, 4> sites{};
    for (std::size_t i = 0; i < functions.size(); ++i) {
        functions[i] = emit_caller(cursor, static_cast<std::uint32_t>(i + 1), sites[i]);
    }
    json calls_before = json::array();
    for (const auto function : functions) {
        calls_before.push_back(reinterpret_cast<Callee>(function)());
    }
    out["calls_before"] = calls_before;

    const std::array<std::uintptr_t, 4> hooks{ address_of(HookA), address_of(HookB), address_of(HookC),
        address_of(HookA) };
    json writes = json::array();
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (i < g_displaced.size()) {
            g_displaced[i] = reinterpret_cast<Callee>(probe::call_target(sites[i]));
        }
        trampoline.write_5branch(sites[i], hooks[i]);
        const auto stub = probe::call_target(sites[i]);
        writes.push_back({ { "site", sites[i] }, { "site_bytes", bytes_json(sites[i], 5) }, { "stub", stub },
            { "stub_bytes", bytes_json(stub, 14) }, { "target", hooks[i] }, { "used", trampoline.used() },
            { "log", log.take() } });
    }
    out["writes"] = writes;
    out["stats"] = trampoline.stats_line();

    json calls_after = json::array();
    for (const auto function : functions) {
        calls_after.push_back(reinterpret_cast<Callee>(function)());
    }
    out["calls_after"] = calls_after;

    const std::array<std::uint8_t, 16> locked_bytes{ 0xE8, 0x11, 0x22, 0x33, 0x44, 0x90, 0x90, 0x90, 0xC3 };
    const auto locked = read_only_view_near(block, locked_bytes);
    if (locked == 0) {
        return answer({ { "error", "no read-only view near the block" } });
    }
    DWORD protection = 0;
    const bool changeable =
        ::VirtualProtect(reinterpret_cast<void*>(locked), 5, PAGE_EXECUTE_READWRITE, &protection) != 0;
    const bool written = trampoline.write_5branch(locked, address_of(HookD));
    const auto locked_stub = block + trampoline.used() - 14;
    out["locked"] = { { "site", locked }, { "protection_changeable", changeable }, { "written", written },
        { "site_bytes", bytes_json(locked, 5) }, { "stub_bytes", bytes_json(locked_stub, 14) },
        { "target", address_of(HookD) }, { "used", trampoline.used() }, { "stats", trampoline.stats_line() },
        { "log", log.take() } };
    return answer(out);
}

// A trampoline of its own, filled with the argument's (decimal) count of distinct targets.
PROBE Exhaust(const char* a_count)
{
    static SFSE::Trampoline trampoline{ "Probe Trampoline" };
    trampoline.create(256);
    auto* page = static_cast<std::uint8_t*>(code_page_near(reinterpret_cast<std::uintptr_t>(trampoline.block())));
    const int count = std::atoi(a_count);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* site = page + 8 * i;
        std::memcpy(site, "\xE8\0\0\0\0", 5);
        trampoline.write_5branch(reinterpret_cast<std::uintptr_t>(site), 0x10000 + static_cast<std::uintptr_t>(i));
    }
    return answer({ { "used", trampoline.used() }, { "stats", trampoline.stats_line() } });
}

// A branch from a site the argument's (signed, decimal) distance from site + 5 to the first stub.
// The site is never touched when the distance is out of reach.
PROBE FarSite(const char* a_distance)
{
    static SFSE::Trampoline trampoline{ "Probe Trampoline" };
    trampoline.create(256);
    const auto stub = reinterpret_cast<std::uintptr_t>(trampoline.block());
    const auto site = stub - 5 - static_cast<std::uintptr_t>(std::strtoll(a_distance, nullptr, 10));
    trampoline.write_5branch(site, address_of(HookD));
    return answer({ { "used", trampoline.used() } });
}

// Every free region within 2 GiB of the end of the game's code reserved, then a trampoline created.
PROBE CreateWithoutRoom(const char*)
{
    const auto code = REL::Module::get().segment(REL::Segment::textx);
    const auto anchor = code.address() + code.size();
    const std::uintptr_t lower = anchor - 0x80000000;
    const std::uintptr_t upper = anchor + 0x80000000;
    std::size_t reserved = 0;
    for (std::uintptr_t address = lower & ~std::uintptr_t{ 0xFFFF }; address < upper;) {
        MEMORY_BASIC_INFORMATION info{};
        if (::VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof(info)) == 0) {
            break;
        }
        const auto next = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (info.State == MEM_FREE) {
            // Free regions start on the allocation granularity except for tails of reservations.
            const auto start =
                (reinterpret_cast<std::uintptr_t>(info.BaseAddress) + 0xFFFF) & ~std::uintptr_t{ 0xFFFF };
            if (start < next &&
                ::VirtualAlloc(reinterpret_cast<void*>(start), next - start, MEM_RESERVE, PAGE_NOACCESS) != nullptr) {
                ++reserved;
            }
        }
        address = next;
    }
    static SFSE::Trampoline trampoline{ "Probe Trampoline" };
    trampoline.create(256);
    return answer({ { "reserved", reserved }, { "block", reinterpret_cast<std::uintptr_t>(trampoline.block()) } });
}

// Trampolines going out of scope: one with its own block, one with a borrowed block.
PROBE Release(const char*)
{
    auto state = [](void* a_address) {
        MEMORY_BASIC_INFORMATION info{};
        ::VirtualQuery(a_address, &info, sizeof(info));
        return info.State == MEM_FREE ? "free" : info.State == MEM_RESERVE ? "reserved" : "committed";
    };
    void* own = nullptr;
    json out;
    {
        SFSE::Trampoline trampoline{ "Probe Trampoline" };
        trampoline.create(256);
        own = trampoline.block();
        out["own_while_alive"] = state(own);
    }
    out["own_after"] = state(own);

    void* borrowed = ::VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    {
        SFSE::Trampoline trampoline{ "Probe Trampoline" };
        trampoline.attach(borrowed, 256);
        trampoline.write_5branch(reinterpret_cast<std::uintptr_t>(borrowed) + 0x800, address_of(HookD));
    }
    out["borrowed_after"] = state(borrowed);
    out["borrowed_bytes"] = bytes_json(reinterpret_cast<std::uintptr_t>(borrowed), 16);
    return answer(out);
}
