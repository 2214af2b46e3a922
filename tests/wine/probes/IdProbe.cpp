// Test DLL for the address library, a second module beside the plugin in the simulated game.

#include "REL/ID.h"
#include "REL/IDDatabase.h"
#include "REL/Module.h"

#include <windows.h>

#include "GameFacts.h"
#include "Probe.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using json = probe::json;
    using probe::answer;
    using probe::parse;
    using namespace probe::game;

    json state()
    {
        const auto& database = REL::IDDatabase::get();
        return { { "base", REL::Module::get().base() }, { "decoded", database.decoded() },
            { "loads", database.loads() }, { "platform", static_cast<int>(REL::IDDatabase::platform()) } };
    }

    std::filesystem::path library_path()
    {
        const auto version = REL::Module::get().version();
        const auto platform =
            ::GetModuleHandleW(L"steam_api64") ? REL::Platform::kSteam : REL::Platform::kMicrosoftStore;
        return std::filesystem::current_path() / "Data" / "SFSE" / "Plugins" /
            REL::database::file_name(version, platform);
    }
}

// {"ids": [..]}: each identifier's absolute address (resolving loads the library on first use).
PROBE Resolve(const char* a_argument)
{
    json addresses = json::object();
    for (const auto id : parse(a_argument).value("ids", std::vector<std::uint64_t>{})) {
        addresses[std::to_string(id)] = REL::ID{ id }.address(REL::AddressKind::data);
    }
    auto out = state();
    out["addresses"] = addresses;
    return answer(out);
}

// Game data through resolved identifiers: the bytes at the three call sites, the player's form ID.
PROBE GameData(const char*)
{
    const auto function = REL::Relocation<void()>{ REL::ID{ kMenuModelSetupID } }.address();
    json sites = json::object();
    for (const std::uintptr_t offset : { kNpcCheckSite, kAnimationStartSite, kArmourCopySite }) {
        sites[std::to_string(offset)] = *reinterpret_cast<const std::uint8_t*>(function + offset);
    }
    const auto player = *REL::SharedRelocation<const std::byte*, kPlayerCharacter>::cell();
    std::uint32_t playerFormId = 0;
    std::memcpy(&playerFormId, player + kFormIDField, sizeof(playerFormId));
    auto out = state();
    out["sites"] = sites;
    out["playerFormId"] = playerFormId;
    return answer(out);
}

// {"threads": n, "ids": [..]}: n threads released at once, each resolving the identifiers.
PROBE ResolveTogether(const char* a_argument)
{
    const auto argument = parse(a_argument);
    const auto count = argument.value("threads", 16);
    const auto ids = argument.value("ids", std::vector<std::uint64_t>{});
    std::vector<std::vector<std::uintptr_t>> answers(static_cast<std::size_t>(count));
    // A spin on a counter, not std::barrier: the MinGW runtime's barrier now and then never wakes
    // its waiters under Wine, and the run hangs.
    std::atomic<int> ready{ 0 };
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < count) {
                    std::this_thread::yield();
                }
                for (const auto id : ids) {
                    answers[static_cast<std::size_t>(i)].push_back(REL::ID{ id }.address(REL::AddressKind::data));
                }
            });
        }
    }
    auto out = state();
    out["answers"] = answers;
    return answer(out);
}

PROBE State(const char*) { return answer(state()); }

// {"name": .., "rows": n}: whether a mapping of that name exists, and its first rows.
PROBE Mapping(const char* a_argument)
{
    const auto argument = parse(a_argument);
    const auto name = argument.value("name", std::string{});
    const std::wstring wide(name.begin(), name.end());
    json out{ { "name", name }, { "exists", false } };
    const HANDLE mapping = ::OpenFileMappingW(FILE_MAP_READ, FALSE, wide.c_str());
    if (!mapping) {
        return answer(out);
    }
    out["exists"] = true;
    const auto rows = argument.value("rows", 0u);
    if (const auto* view =
            static_cast<const REL::database::entry_t*>(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, rows * 16))) {
        json table = json::array();
        for (std::size_t i = 0; i < rows; ++i) {
            table.push_back({ view[i].id, view[i].offset });
        }
        out["rows"] = table;
        ::UnmapViewOfFile(view);
    }
    ::CloseHandle(mapping);
    return answer(out);
}

// {"name": ..}: an event takes the name, so no mapping can be made under it.
PROBE Squat(const char* a_argument)
{
    const auto name = parse(a_argument).value("name", std::string{});
    const std::wstring wide(name.begin(), name.end());
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, wide.c_str());  // kept to the end of the process
    return answer({ { "held", event != nullptr } });
}

// Changes the running game's address-library file: {"remove": true}, {"directory": true} (a
// folder in its place), {"build": n} (the header's build number).
PROBE EditLibrary(const char* a_argument)
{
    const auto argument = parse(a_argument);
    const auto path = library_path();
    std::error_code error;
    if (argument.value("remove", false) || argument.value("directory", false)) {
        std::filesystem::remove(path, error);
    }
    if (argument.value("directory", false)) {
        std::filesystem::create_directory(path, error);
    }
    if (argument.contains("build")) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const auto build = argument["build"].get<std::uint32_t>();
        file.seekp(16);
        file.write(reinterpret_cast<const char*>(&build), sizeof(build));
    }
    return answer({ { "path", path.string() }, { "exists", std::filesystem::exists(path, error) } });
}
