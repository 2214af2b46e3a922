// SimHost.exe [scenario.json [observations.jsonl]], run from the game folder, plays the game and its extender: builds
// the world and address library, loads the plugins, plays the events, writes each observation as a JSON line. Exits
// with 0 or what a stop sets; 2 for an unplayable scenario; 9 after a crash or an exception that left a plugin entry.

#include "AddressLibraryFile.h"
#include "BoxWatcher.h"
#include "BranchPool.h"
#include "CrashReport.h"
#include "Extender.h"
#include "FaultPlan.h"
#include "FlushRecord.h"
#include "GameOps.h"
#include "HostImage.h"
#include "IniFile.h"
#include "LoadsDuringSetUps.h"
#include "LockedSites.h"
#include "PluginFaults.h"
#include "Observer.h"
#include "Probe.h"
#include "ProcessMemory.h"
#include "ScenarioFields.h"
#include "SitePatches.h"
#include "Sites.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace
{
    using sim::json;

    // Relative, so it is resolved against the working folder, which has to be the game folder.
    const std::filesystem::path kPluginFolder = std::filesystem::path("Data") / "SFSE" / "Plugins";
    constexpr const char* kDefaultSave = "Save1";

    // The final report, written once: after the events, or from the runtime's exit handlers when the plugin exits the
    // process mid-event (what the game was asked then is "pending").
    sim::Observer* g_observer = nullptr;
    // Points at a local of Play, so it must be cleared once Play has been left.
    const sim::World* g_world = nullptr;
    bool g_reported = false;
    bool g_inEvent = false;
    // The host's own exit code, once known. Wine's exit can still end the process with another (glibc's "Inconsistency
    // detected by ld.so: dl-fini.c" and 127): the code written here is the host's.
    std::optional<int> g_exitCode;

    // Registered with atexit by Play and also called by it directly after the last event;
    // whichever comes first writes the report.
    void FinalReport()
    {
        // A null pointer means that main has let go of the observer or the world. After an error
        // this keeps the exit handler silent, as the "error" line has already been written.
        if (g_reported || g_observer == nullptr || g_world == nullptr) {
            return;
        }
        // Set before the report is built, so that an exit during the building does not start a
        // second one.
        g_reported = true;
        json report{ { "outstanding", g_world->Outstanding() }, { "faults", g_world->Faults() } };
        // Missing when the process ends early, because Play sets the code only after its last
        // event.
        if (g_exitCode) {
            report["exitCode"] = *g_exitCode;
        }
        // An event that was cut short never reached the loop's own writing of its call log, so the
        // calls made so far are reported here.
        if (g_inEvent) {
            report["pending"] = g_world->CallLog();
        }
        g_observer->Write("end", report);
    }

    json ReadScenario(const std::string& a_path)
    {
        std::ifstream in{ a_path, std::ios::binary };
        if (!in) {
            throw sim::ScenarioError("cannot read the scenario " + a_path);
        }
        try {
            return json::parse(in);
        } catch (const json::exception& e) {
            // The parser's own exception is replaced so that the message says it was the scenario
            // that could not be read.
            throw sim::ScenarioError(std::string("the scenario is not JSON: ") + e.what());
        }
    }

    // A scenario naming another version cannot be played by this image; the harness picks the image built for it.
    sim::GameVersion RunningVersion(const json& a_scenario)
    {
        const auto running = sim::ImageVersion();
        const auto asked = sim::Get<std::string>(a_scenario, "gameVersion", sim::kDefaultGameVersion.Text());
        // Parsed versions are compared, not their texts. A scenario without the field asks for the
        // default version, so an image of another version refuses it.
        if (sim::ParseVersion(asked) != running) {
            throw sim::ScenarioError(
                "the scenario's gameVersion " + asked + " is not this host image's " + running.Text());
        }
        return running;
    }

    // The built file is bytes, a folder in the file's place, or neither; with neither, nothing is
    // left at the path and the "start" line reports null bytes.
    void WriteLibraryFile(const json& a_scenario, const sim::GameVersion& a_running, const std::string& a_platform,
        sim::World& a_world, sim::Observer& a_observer)
    {
        const auto file = sim::BuildLibraryFile(sim::Get<json>(a_scenario, "addressLibrary", json::object()),
            sim::SymbolRows(sim::GameSymbols(a_world), sim::ImageBase()), a_running, a_platform == "steam");
        // A folder part of the name is made; a file that cannot be written is refused.
        const auto path = kPluginFolder / sim::Widen(file.name);
        std::filesystem::create_directories(path.parent_path());
        // Clears what an earlier run left, which would otherwise be found by a scenario that wants
        // no file. A folder with content makes this throw, and the run ends with 2.
        std::filesystem::remove(path);
        if (file.folder) {
            std::filesystem::create_directory(path);
        }
        if (file.bytes) {
            std::ofstream out{ path, std::ios::binary | std::ios::trunc };
            out.write(
                reinterpret_cast<const char*>(file.bytes->data()), static_cast<std::streamsize>(file.bytes->size()));
            // Closed before the check, so that a failure while the last buffered bytes are written
            // out is noticed too.
            out.close();
            if (!out) {
                throw sim::ScenarioError("addressLibrary: " + file.name + " cannot be written");
            }
        }
        a_observer.Write("start",
            {
                { "gameVersion", a_running.Text() },
                { "imageBase", sim::ImageBase() },
                { "platform", a_platform },
                { "addressLibrary",
                    { { "file", file.name }, { "bytes", file.bytes ? json(file.bytes->size()) : json(nullptr) } } },
            });
    }

    // The post-data-load message (2) is the game's data load, which the extender follows with 3. The observation is the
    // first message's, with every message under "messages".
    json Message(const json& a_event, sim::Extender& a_extender)
    {
        const auto type = static_cast<std::uint32_t>(sim::GetU64(a_event, "type", sim::message::kPostDataLoad));
        const auto sender = sim::Get<std::string>(a_event, "sender", "SFSE");
        // Only these two types carry data, a pointer's length of it; other types go out with null
        // and length 0.
        const bool dataLoad = type == sim::message::kPostDataLoad || type == sim::message::kPostPostDataLoad;
        const void* data = dataLoad ? static_cast<const void*>(sim::game::loadedData) : nullptr;
        const std::uint32_t length = dataLoad ? sizeof(void*) : 0;
        json observed = a_extender.Dispatch(type, sender, data, length);
        // The answer is copied into the list before it receives the list itself, so the first
        // entry stays the plain answer.
        json messages = json::array({ observed });
        // Asking for type 2 thus gives two entries, for 2 and 3, while asking for type 3 gives
        // one.
        if (type == sim::message::kPostDataLoad) {
            messages.push_back(a_extender.Dispatch(sim::message::kPostPostDataLoad, sender, data, length));
        }
        observed["messages"] = std::move(messages);
        return observed;
    }

    // Plays one event and returns its own part of the observation as an object; the loop in Play
    // adds the fields common to all events.
    json Perform(const json& a_event, sim::World& a_world, sim::Extender& a_extender)
    {
        const auto kind = sim::Get<std::string>(a_event, "event", "");
        if (kind == "message") {
            return Message(a_event, a_extender);
        }
        if (kind == "gameLoad") {
            // With extender.loadGameMessages only (the real extender never sends them): messages 6
            // and 7 before and after, with the save's name.
            const auto save = sim::Get<std::string>(a_event, "save", kDefaultSave);
            // The length leaves out the terminating null, though the text passed on has one.
            const auto length = static_cast<std::uint32_t>(save.size());
            const bool tell = a_extender.SendsLoadGameMessages();
            json messages = json::array();
            if (tell) {
                messages.push_back(a_extender.Dispatch(sim::message::kPreLoadGame, "SFSE", save.c_str(), length));
            }
            json observed = a_world.GameLoad();
            if (tell) {
                messages.push_back(a_extender.Dispatch(sim::message::kPostLoadGame, "SFSE", save.c_str(), length));
            }
            observed["messages"] = std::move(messages);
            return observed;
        }
        if (kind == "ini") {
            return sim::EditIni(kPluginFolder / "Brevanth.ini", a_event);
        }
        if (kind == "modelSetup") {
            // Bytes such as the nops must be gone before the function runs. Sites that the plugin
            // has rewritten since are left as they are.
            sim::RestoreMenuModelSites();
            return a_world.ModelSetup(a_event);
        }
        if (kind == "loadsDuringSetUps") {
            return sim::LoadsDuringSetUps(a_world, kPluginFolder / "Brevanth.ini", a_event);
        }
        if (kind == "probe") {
            return sim::RunProbe(a_event);
        }
        if (kind == "setBase") {
            return a_world.SetBase(a_event);
        }
        if (kind == "setMenus") {
            return a_world.SetMenus(a_event);
        }
        // Only this thread sleeps; threads a plugin has started go on working meanwhile.
        if (kind == "wait") {
            ::Sleep(static_cast<DWORD>(sim::GetU64(a_event, "ms", 0)));
            return json::object();
        }
        // Found only when the event's turn comes, so the events before it have already been played
        // and written.
        throw sim::ScenarioError("unknown event: " + a_event.dump());
    }

    // The order matters: the library file is written and the call sites are patched before the
    // plugins load, so that a plugin meets both as early as its load call.
    int Play(const json& a_scenario, sim::Observer& a_observer)
    {
        // Comes first, so that a scenario with a bad field is refused before anything is written
        // to disk or loaded.
        sim::CheckFields(a_scenario);
        sim::World world{ a_scenario, a_observer };
        g_world = &world;
        // A plugin that calls exit does not unwind this stack, so the world is still alive when
        // the handler reads it.
        std::atexit(&FinalReport);
        const auto extenderDesc = sim::Get<json>(a_scenario, "extender", json::object());
        const auto answer = sim::Get<std::string>(extenderDesc, "boxAnswer", "no");
        if (answer != "yes" && answer != "no") {
            throw sim::ScenarioError("extender.boxAnswer: \"yes\" or \"no\", not \"" + answer + "\"");
        }
        // Declared before the plugins load and destroyed when the function is left, so it covers
        // the loading as well as the events.
        const sim::BoxWatcher watcher{ a_observer, world, answer == "yes" };

        const auto platform = sim::Get<std::string>(a_scenario, "platform", "steam");
        if (platform != "steam" && platform != "store") {
            throw sim::ScenarioError("the platform is \"steam\" or \"store\"");
        }
        // Checked before the library is written, so a scenario for another image leaves the
        // present file alone.
        const auto running = RunningVersion(a_scenario);
        WriteLibraryFile(a_scenario, running, platform, world, a_observer);
        // Noted as a fault, not thrown: the run goes on without the DLL.
        if (platform == "steam" && ::LoadLibraryW(L"steam_api64.dll") == nullptr) {
            world.Fault("the Steam platform needs steam_api64.dll next to the game");
        }

        // A size of 0 becomes 1, so the pool is never asked for an empty block.
        sim::BranchPool pool{ std::max<std::size_t>(
            1, sim::GetU64(extenderDesc, "branchPoolSize", sim::BranchPool::kDefaultSize)) };
        const auto faults = sim::ReadFaultPlan(extenderDesc);
        sim::Extender extender{ extenderDesc, faults, world, a_observer, pool, running };
        sim::PatchMenuModelSites(
            sim::Get<json>(sim::Get<json>(a_scenario, "menuModel", json::object()), "sites", json::object()));
        const auto pluginFile =
            sim::Get<std::string>(sim::Get<json>(a_scenario, "plugin", json::object()), "file", "Brevanth.dll");
        // The callback runs for the plugin after its DLL is loaded and before its load call, so
        // its import slots are filled and the load call already goes through the replacements.
        extender.LoadPlugins(sim::Widen(pluginFile), [&](void* a_module, const std::string& a_name) {
            sim::RecordFlushes(a_module);  // a plugin that imports no FlushInstructionCache flushes nothing
            sim::SetUpPluginFaults(faults, a_module, a_name);
        });

        // A scenario without events plays one, the post-data-load message.
        const auto events =
            sim::Get<json>(a_scenario, "events", json::array({ { { "event", "message" }, { "type", 2 } } }));
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Written ahead of the event, so that if the process dies inside it the observations
            // still name the event.
            a_observer.Write("begin", { { "index", i }, { "event", events[i] } });
            // Stays set when Perform throws; main then clears the world, so no pending report
            // follows.
            g_inEvent = true;
            json observed = Perform(events[i], world, extender);
            g_inEvent = false;
            observed["event"] = sim::Get<std::string>(events[i], "event", "");
            observed["index"] = i;
            observed["extender"] = extender.TakeLog();
            observed["sites"] = sim::DescribeSites(pool);
            observed["flushes"] = sim::TakeFlushes();
            if (auto locked = sim::DescribeLockedSites(pool); !locked.is_null()) {
                observed["lockedSites"] = std::move(locked);
            }
            // Merged last: update overwrites, so a key of the call log replaces a field of the
            // same name set above.
            observed.update(world.TakeCallLog());
            a_observer.Write("event", observed);
        }
        // Done before the final report, which reads the world's outstanding state.
        sim::ReleaseLoadGameSinks(world);
        extender.CheckOwnStubs();
        // Must precede the report, which includes the code only once it is set.
        g_exitCode = 0;
        FinalReport();
        return 0;
    }
}

int main(int argc, char** argv)
{
    const std::string scenarioPath = argc > 1 ? argv[1] : "scenario.json";
    const std::string observationPath = argc > 2 ? argv[2] : "observations.jsonl";
    try {
        // If the observer cannot be made there is nowhere to write an "error" line, so the outer
        // handler reports on stderr alone.
        sim::Observer observer{ observationPath, &sim::ProcessPrivateBytes };
        g_observer = &observer;
        sim::InstallCrashReport(observer);
        try {
            // The scenario is read inside the inner try, so an unreadable one also leaves an
            // "error" line.
            const int code = Play(ReadScenario(scenarioPath), observer);
            // Exit handlers run after main returns, when the observer and the world are gone; the
            // null pointers stop FinalReport from touching them.
            g_observer = nullptr;
            g_world = nullptr;
            return code;
        } catch (const std::exception& e) {
            // The world was destroyed as the exception left Play, so its pointer goes before
            // anything else happens.
            g_world = nullptr;
            observer.Write("error", { { "text", e.what() } });
            std::fprintf(stderr, "SimHost: %s\n", e.what());
            g_observer = nullptr;
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SimHost: %s\n", e.what());
        return 2;
    }
}
