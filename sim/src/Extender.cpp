/*
 * Plays the script extender's part in the host: it scans the plugin folder, checks every record,
 * loads what passed, shows the refusal boxes and sends the two load messages. The constructor
 * fills the interface structures whose addresses plugins receive, so the object must stay in place
 * while plugins can use them. Plugin calls come back through static functions that find the object
 * in g_extender. What they ask for gathers in a log, which TakeLog empties into the observation of
 * the current step. The plugin list grows during the record pass and shrinks during the load pass,
 * and stays fixed after that.
 */
#include "Extender.h"

#include "BranchPool.h"
#include "GameEntry.h"
#include "GuardedCall.h"
#include "HookBytes.h"
#include "ImageExports.h"
#include "ModuleOf.h"
#include "Observer.h"
#include "Text.h"
#include "Win32Text.h"
#include "World.h"

#include <windows.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <cstdlib>
#include <span>
#include <vector>

namespace sim
{
    namespace
    {
        constexpr std::uint32_t kInterfaceVersion = 1;
        constexpr std::uint32_t kPluginInfoVersion = 1;
        // Windows marks a module handle of LOAD_LIBRARY_AS_IMAGE_RESOURCE in its low bits.
        constexpr std::uintptr_t kHandleFlagBits = 0x3;

        Extender* g_extender = nullptr;

        const std::uint8_t* MappedBase(HMODULE a_mapped)
        {
            // Clears the two low bits to get the address of the headers: a handle of 0x180000002
            // gives 0x180000000.
            return reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(a_mapped) & ~kHandleFlagBits);
        }

        // The machine field of the headers at the start of the file (laid out there as in an
        // image); nothing when they are no PE32+ headers.
        std::optional<std::uint16_t> FileMachine(const std::string& a_path)
        {
            std::ifstream file{ a_path, std::ios::binary };
            std::vector<std::uint8_t> headers(kHeaderBytes);
            file.read(reinterpret_cast<char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
            // Cut to the bytes really read, so the zeros of the buffer don't pass for file
            // content. A file that doesn't open leaves it empty.
            headers.resize(static_cast<std::size_t>(file.gcount()));
            return ImageMachine(headers);
        }

        struct RecordRead
        {
            std::array<std::uint8_t, record::kSize> bytes{};
            bool loadEntry{ false };  // the image exports SFSEPlugin_Load
            std::string refusal;      // empty: bytes hold the record
        };

        // The version record, read from the file mapped as an image resource: the system lays
        // out its sections but neither relocates it nor runs its DllMain. Wine maps no image of
        // another machine (Windows does, and the extender then fails to load it): the load
        // stage's refusal is then given here, with the machine read from the file.
        RecordRead ReadRecord(const std::string& a_path)
        {
            RecordRead read;
            HMODULE mapped = ::LoadLibraryExA(a_path.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
            if (mapped == nullptr) {
                // Read before FileMachine opens the file, since that can change the thread's last
                // error.
                const auto error = ::GetLastError();
                read.refusal = LoadFailureText(error, FileMachine(a_path));
                return read;
            }
            const auto* base = MappedBase(mapped);
            const auto size = MappedImageSize({ base, kHeaderBytes });
            const auto found = size ? FindExport({ base, *size }, "SFSEPlugin_Version") : std::nullopt;
            if (found && found->machine != kMachineAmd64) {
                // The offset is compared with the size before the subtraction, because both are
                // unsigned: with a size of 0x1000 and an offset of 0x1800 the difference would
                // wrap to a huge number and pass as room enough.
                read.refusal = LoadFailureText(ERROR_BAD_EXE_FORMAT, found->machine);
            } else if (!found || !found->rva || *found->rva > *size || *size - *found->rva < record::kSize) {
                read.refusal = kNoVersionData;
            } else {
                // Copied out because the mapping is gone after FreeLibrary.
                std::memcpy(read.bytes.data(), base + *found->rva, record::kSize);
                const auto load = FindExport({ base, *size }, "SFSEPlugin_Load");
                read.loadEntry = load && load->rva;
            }
            ::FreeLibrary(mapped);
            return read;
        }

        // The extender's own hooks take this much of the branch pool once every plugin is loaded
        // and messages 0 and 1 are out (in every release), so a plugin's later block is not
        // 8-aligned.
        constexpr std::size_t kOwnStubBytes = 8 + 8 + 14 + 14 + 14 + 8;

        // The part after the last slash of either kind, or the whole path when it has none,
        // converted from the ANSI code page for the refusal box.
        std::string FileName(const std::string& a_path)
        {
            const auto slash = a_path.find_last_of("\\/");
            return FromAnsi(slash == std::string::npos ? a_path : a_path.substr(slash + 1));
        }

        // The game's folder as the ANSI functions give it, with a final backslash: a name the
        // code page cannot hold comes back with '?' in its place, as in the real game.
        std::string RuntimeFolder()
        {
            std::array<char, MAX_PATH> path{};
            const auto length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
            const std::string full(path.data(), length);
            // The + 1 keeps the backslash: C:\Game\Host.exe gives C:\Game\. Without a backslash,
            // npos + 1 wraps to 0 and the folder is empty.
            return full.substr(0, full.find_last_of('\\') + 1);
        }

        // Each answer of the extender's Yes/No boxes: Yes ends the game.
        void ExitOnYes(int a_answer, Observer& a_observer, const char* a_box)
        {
            // The observation is written first because std::exit doesn't return. Any other answer
            // lets the run go on.
            if (a_answer == IDYES) {
                a_observer.Write("gameExit", { { "box", a_box } });
                std::exit(0);
            }
        }

        // Wraps the host function F in an entry that knows its return width R, and casts the
        // entry's address back to F's own type so that it fits the interface's function pointer.
        // In the native build EnterThrough gives back the function itself.
        template <Returns R, auto F>
        auto Through(const char* a_name)
        {
            return reinterpret_cast<decltype(F)>(EnterThrough(Entry<R, F>(a_name)));
        }
    }

    // One DLL of the scan: its path (ANSI, as the extender builds it), its observation, its
    // record and, once it passed, its handle.
    struct Extender::Candidate
    {
        std::string path;
        // Started by Read and completed by Load, then written as one "plugin" observation: by
        // Refuse when a check fails, by Load otherwise.
        json observed;
        std::array<std::uint8_t, record::kSize> record{};
        bool loadEntry{ false };
        // Set for the DLL the run names. That one alone gets the a_beforeLoad call and, if the
        // fault plan asks for it, a null load interface.
        bool named{ false };
        // Stays 0 for a refused DLL; real handles start at 1.
        std::uint32_t handle{ 0 };
    };

    Extender::Extender(const json& a_desc, const FaultPlan& a_faults, World& a_world, Observer& a_observer,
        BranchPool& a_pool, const GameVersion& a_running) :
        _faults(a_faults), _world(a_world), _observer(a_observer), _pool(a_pool), _running(a_running)
    {
        // The interface functions carry no context argument, so they reach the object through this
        // pointer. It holds one extender at a time, and the destructor clears it.
        g_extender = this;
        const auto newest = DefaultExtenderVersion(a_running);
        // Checked before the scenario's own version is read, because the newest release serves
        // both as the default and in the error text below.
        if (!newest) {
            throw ScenarioError("no extender release runs on game " + a_running.Text());
        }
        const auto versionText = Get<std::string>(a_desc, "version", PackedVersionText(*newest));
        const auto parsed = ParseVersion(versionText);
        if (!parsed) {
            throw ScenarioError("extender.version: " + versionText + " is no version A.B.C.D");
        }
        _version = parsed->Packed();
        if (!ExtenderRunsOn(_version, a_running)) {
            throw ScenarioError(
                fmt::format("extender.version: the loader never runs extender {} on game {} (it runs {})", versionText,
                    a_running.Text(), PackedVersionText(*newest)));
        }
        const json versions = Get<json>(a_desc, "versions", json::object());
        // Lets the scenario change the version number an interface reports; the function pointers
        // stay the same whatever the number.
        const auto version = [&](const char* a_name, std::uint32_t a_default) {
            return static_cast<std::uint32_t>(GetU64(versions, a_name, a_default));
        };

        // Every call from a plugin into the extender goes through the game's thunk: the extender
        // is MSVC code like the game.
        _load.extenderVersion = _version;
        _load.runtimeVersion = _running.Packed();
        _load.interfaceVersion = kInterfaceVersion;
        _load.QueryInterface = Through<Returns::qword, &Query>("the extender's QueryInterface");
        _load.GetPluginHandle = Through<Returns::dword, &PluginHandle>("the extender's GetPluginHandle");
        _load.GetPluginInfo = Through<Returns::qword, &PluginInfo>("the extender's GetPluginInfo");
        _messaging.version = version("messaging", 1);
        _messaging.RegisterListener = Through<Returns::byte, &RegisterListener>("the extender's RegisterListener");
        _messaging.Dispatch = Through<Returns::byte, &DispatchFromPlugin>("the extender's Dispatch");
        _trampoline.version = version("trampoline", 1);
        _trampoline.AllocateFromBranchPool =
            Through<Returns::qword, &AllocateBranch>("the extender's AllocateFromBranchPool");
        _trampoline.AllocateFromLocalPool =
            Through<Returns::qword, &AllocateLocal>("the extender's AllocateFromLocalPool");
        _menu.version = version("menu", 2);
        _task.version = version("task", 1);

        (void)TakeLog();
    }

    Extender::~Extender() { g_extender = nullptr; }

    void Extender::CheckOwnStubs() const
    {
        // The address is null until TakeOwnStubs has run, and there is nothing to compare before
        // that. Afterwards a difference from the saved copy means that something wrote over the
        // stubs. The range in the message includes its last byte: 66 bytes at 0x1000 are reported
        // as 0x1000 to 0x1041.
        if (_ownStubsAt != nullptr && !std::equal(_ownStubs.begin(), _ownStubs.end(), _ownStubsAt)) {
            const auto at = reinterpret_cast<std::uintptr_t>(_ownStubsAt);
            _world.Fault(fmt::format("the extender's own hook stubs in the branch pool ({} to {}) were overwritten",
                Hex(at), Hex(at + _ownStubs.size() - 1)));
        }
    }

    // The target of every stub that TakeOwnStubs writes. No game code is hooked to these stubs, so
    // arriving here is recorded as a fault.
    void Extender::OwnHookTarget() { g_extender->_world.Fault("an extender hook stub in the branch pool was run"); }

    void Extender::TakeOwnStubs()
    {
        auto* own = static_cast<std::uint8_t*>(_pool.Allocate(kOwnStubBytes));
        if (own == nullptr) {
            throw ScenarioError(
                fmt::format("branchPoolSize: the extender's own hooks need {} bytes of the pool", kOwnStubBytes));
        }
        // Fills the block with copies of one stub and cuts the last to the bytes left. If a stub
        // took 14 bytes, for example, the fifth copy would start at 56 and keep 10 of them; an
        // uncut copy would run past the block.
        for (std::size_t at = 0; at < kOwnStubBytes; at += sizeof(SiteStub)) {
            const auto stub = MakeStub(reinterpret_cast<std::uintptr_t>(&OwnHookTarget));
            std::memcpy(own + at, &stub, std::min(sizeof(stub), kOwnStubBytes - at));
        }
        // The copy is taken once the block is filled, as it is what CheckOwnStubs compares with.
        _ownStubs.assign(own, own + kOwnStubBytes);
        _ownStubsAt = own;
    }

    void Extender::Refuse(json& a_plugin, const std::string& a_path, const std::string& a_reason, bool a_inBox)
    {
        a_plugin["refusal"] = a_reason;
        _observer.Write("plugin", a_plugin);
        // stderr stands in for the extender's own log.
        std::fprintf(stderr, "plugin %s refused: %s\n", FromAnsi(a_path).c_str(), a_reason.c_str());
        // Just the refusals kept here reach the boxes of ReportRefusals; the others end in the
        // observation and on stderr.
        if (a_inBox) {
            _refusals.push_back({ FileName(a_path), a_reason });
        }
    }

    bool Extender::AddressLibraryPresent()
    {
        // Opened for reading once per process: a folder of that name does not open.
        if (!_libraryPresent) {
            const auto path = RuntimeFolder() + "Data\\SFSE\\Plugins\\" + AddressLibraryCheckName(_running);
            HANDLE file = ::CreateFileA(
                path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // Stored even when the file is missing, so the answer "not there" is remembered too
            // and the open count rises once at most.
            _libraryPresent = file != INVALID_HANDLE_VALUE;
            if (file != INVALID_HANDLE_VALUE) {
                ::CloseHandle(file);
            }
            ++_libraryOpens;
        }
        return *_libraryPresent;
    }

    bool Extender::Read(Candidate& a_candidate)
    {
        auto& plugin = a_candidate.observed;
        plugin = { { "file", FromAnsi(a_candidate.path) }, { "loaded", false } };
        plugin["privateBytesBefore"] = _observer.PrivateBytes();
        auto read = ReadRecord(a_candidate.path);
        if (!read.refusal.empty()) {
            // A DLL without version data is refused without a place in the box, while one that
            // can't be mapped or is built for another machine is listed there.
            Refuse(plugin, a_candidate.path, read.refusal, read.refusal != kNoVersionData);
            return false;
        }
        // Ends the name at the last byte of its field, so that a name filling the whole field
        // can't be read on into the next one. This must come before the record is copied and
        // described.
        read.bytes[offsetof(record::Layout, name) + record::kTextSize - 1] = 0;
        a_candidate.record = read.bytes;
        a_candidate.loadEntry = read.loadEntry;
        plugin["record"] = DescribeRecord(read.bytes);
        const LoaderContext context{ _running, _version, AddressLibraryPresent() };
        if (const auto refusal = CheckPluginRecord(read.bytes, context); !refusal.empty()) {
            Refuse(plugin, a_candidate.path, refusal, true);
            return false;
        }
        return true;
    }

    void Extender::LoadPlugins(const std::wstring& a_named, const BeforeLoad& a_beforeLoad)
    {
        const auto privateBytesBefore = _observer.PrivateBytes();
        // The folder in directory order, as FindFirstFileA lists it, by ANSI paths.
        const auto folder = RuntimeFolder() + "Data\\SFSE\\Plugins\\";
        std::vector<Candidate> candidates;
        WIN32_FIND_DATAA found{};
        const auto pattern = folder + "*.dll";
        // A missing folder or one without DLLs leaves the list empty. The steps below still run,
        // so the messages and the postLoad observation come in that case too.
        if (HANDLE search = ::FindFirstFileA(pattern.c_str(), &found); search != INVALID_HANDLE_VALUE) {
            do {
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                    Candidate candidate;
                    candidate.path = folder + found.cFileName;
                    candidate.named = EqualsIgnoringCase(FromAnsi(found.cFileName), Narrow(a_named));
                    candidates.push_back(std::move(candidate));
                }
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }

        // Every record first; handles in scan order before anything is loaded.
        std::vector<Candidate*> passed;
        // The passed list points into candidates, which must not grow from here on.
        for (auto& candidate : candidates) {
            if (Read(candidate)) {
                // Counts the DLLs that passed, not those found: if the second of three is refused,
                // the first gets handle 1 and the third gets 2.
                candidate.handle = static_cast<std::uint32_t>(passed.size() + 1);
                const auto name = candidate.observed["record"]["name"].get<std::string>();
                // The whole list stands before the first load call, so a plugin can already
                // register for the messages of one that loads after it.
                _plugins.push_back({ candidate.handle, name, record::FieldsOf(candidate.record).pluginVersion, {} });
                passed.push_back(&candidate);
            }
        }
        for (auto* candidate : passed) {
            Load(*candidate, a_beforeLoad);
        }
        // Ends the extra place that RegisterListener allows during the load calls.
        _loadPassOver = true;

        // The records are filled once every load call is over.
        for (auto& plugin : _plugins) {
            // The info points into the name stored beside it, and moving a list element can move
            // its text. It is therefore filled after the last load, when the list no longer
            // changes; PluginInfo hands out pointers to it.
            plugin.info = { kPluginInfoVersion, plugin.name.c_str(), plugin.version };
        }
        _infoFilled = true;
        // A Yes in one of these boxes ends the run here, before any message is sent.
        ReportRefusals();

        _observer.Write("begin", { { "step", "postLoad" } });
        json observed = TakeLog();
        json messages = json::array();
        for (const auto type : { message::kPostLoad, message::kPostPostLoad }) {
            messages.push_back(Dispatch(type, "SFSE", nullptr, 0));
        }
        // Blocks that plugins took in their load calls or while handling the two messages lie
        // ahead of this one. If there were none, the next block starts at offset 66, which is 2
        // past a multiple of 8.
        TakeOwnStubs();
        observed.update(_world.TakeCallLog());
        observed["messages"] = std::move(messages);
        observed["privateBytesBefore"] = privateBytesBefore;
        observed["addressLibraryOpens"] = _libraryOpens;
        _observer.Write("postLoad", observed);
    }

    void Extender::Load(Candidate& a_candidate, const BeforeLoad& a_beforeLoad)
    {
        auto& plugin = a_candidate.observed;
        const auto& path = a_candidate.path;
        const auto handle = a_candidate.handle;
        plugin["handle"] = handle;
        // A plugin without a load entry keeps its handle and its place in the list, and is never
        // loaded.
        if (!a_candidate.loadEntry) {
            plugin["loadEntry"] = false;
            _observer.Write("plugin", plugin);
            return;
        }
        // Removes the plugin from the list, so it is no longer found as a sender or by name, and
        // puts the reason in the refusal box. The handles of the other plugins don't change, so
        // gaps can appear.
        const auto takeOut = [&](const std::string& a_reason) {
            std::erase_if(_plugins, [&](const LoadedPlugin& a_plugin) { return a_plugin.handle == handle; });
            _refusals.push_back({ FileName(path), a_reason });
        };

        const auto loadLibraryStart = Observer::Nanoseconds();
        HMODULE module = ::LoadLibraryA(path.c_str());
        plugin["loadLibraryNs"] = Observer::Nanoseconds() - loadLibraryStart;
        if (module == nullptr) {
            const auto error = ::GetLastError();
            const auto reason = LoadFailureText(error, FileMachine(path));
            plugin["refusal"] = reason;
            _observer.Write("plugin", plugin);
            return takeOut(reason);
        }
        const auto* load = reinterpret_cast<const void*>(::GetProcAddress(module, "SFSEPlugin_Load"));

        // Runs after the DLL's own start-up code, which LoadLibraryA has run, and before its load
        // entry.
        if (a_candidate.named) {
            a_beforeLoad(module, plugin["record"]["name"].get<std::string>());
        }
        _observer.Write("begin", { { "step", "load" }, { "file", plugin["file"] } });

        // Set for the length of the load call, as GetPluginHandle answers with this value; 0 means
        // that no load is running.
        _loading = handle;
        const bool nullInterface = a_candidate.named && _faults.nullLoadInterface;
        const auto loadStart = Observer::Nanoseconds();
        const auto called = CallPluginCatching(_world, "the load entry SFSEPlugin_Load", load,
            { { reinterpret_cast<std::uintptr_t>(nullInterface ? nullptr : &_load) } });
        const auto loadNs = Observer::Nanoseconds() - loadStart;
        _loading = 0;
        // A bool comes back in the low byte of the register and the bits above it mean nothing, so
        // a result of 0x1200 counts as false. An exception counts as false whatever the result
        // holds.
        const bool result = called.exception == 0 && static_cast<std::uint8_t>(called.result) != 0;
        // Taken right after the call, so the queries, registrations and allocations land in this
        // plugin's observation and not in the next one's.
        auto observed = TakeLog();
        observed["file"] = plugin["file"];
        observed["handle"] = handle;
        observed["result"] = result;
        observed["elapsedNs"] = loadNs;
        if (called.exception != 0) {
            observed["exception"] = Hex(called.exception);
        }
        plugin["loaded"] = result;
        _observer.Write("plugin", plugin);
        if (!result) {
            // Unloaded and taken out of the list; the listeners it registered stay (as the real
            // extender leaves them).
            ::FreeLibrary(module);
            // FreeLibrary drops one reference. A DLL that is still held elsewhere stays loaded,
            // and the observation then says false.
            observed["unloaded"] = ::GetModuleHandleA(path.c_str()) == nullptr;
            takeOut(called.exception != 0 ? kFatalLoadError : kLoadAnsweredFalse);
        }
        observed.update(_world.TakeCallLog());
        _observer.Write("load", observed);
    }

    void Extender::ReportRefusals()
    {
        // One missing library can refuse many plugins but gets a single box. Those refusals stay
        // in the list, so the second box follows and names them too, unless the first was answered
        // with Yes.
        const bool libraryMissing = std::any_of(_refusals.begin(), _refusals.end(),
            [](const Refusal& a_refusal) { return a_refusal.reason == kAddressLibraryMissing; });
        if (libraryMissing) {
            ExitOnYes(::MessageBoxW(nullptr, Widen(kAddressLibraryBoxText).c_str(), Widen(kRefusalCaption).c_str(),
                          MB_YESNO | MB_ICONWARNING),
                _observer, "address library");
        }
        if (!_refusals.empty()) {
            ExitOnYes(::MessageBoxW(nullptr, Widen(RefusalBoxText(_refusals)).c_str(), Widen(kRefusalCaption).c_str(),
                          MB_YESNO | MB_ICONWARNING),
                _observer, "refusals");
        }
    }

    json Extender::Dispatch(
        std::uint32_t a_type, const std::string& a_sender, const void* a_data, std::uint32_t a_length)
    {
        // Lives on this stack frame and borrows the sender's text and the data, so a listener may
        // use the message during its call but must not keep the pointer.
        HostMessage message{ a_sender.c_str(), a_type, a_length, a_data };
        const auto start = Observer::Nanoseconds();
        int reached = 0;
        // Walks a copy, because a listener may register another one while it runs, and growing the
        // list would invalidate the loop. A listener added that way doesn't get the current
        // message.
        for (const auto& listener : std::vector<Listener>(_listeners)) {
            if (!EqualsIgnoringCase(listener.sender, a_sender)) {
                continue;
            }
            // A listener of a plugin that was unloaded after its load answered false: the real
            // extender would call into the freed module.
            if (!ModuleOf(reinterpret_cast<const void*>(listener.function))) {
                _world.Fault(fmt::format("message {}: the listener {} of plugin handle {} lies in no loaded "
                                         "module (its plugin was unloaded)",
                    a_type, Hex(reinterpret_cast<std::uintptr_t>(listener.function)), listener.handle));
                continue;
            }
            (void)CallPlugin(_world, "the messaging listener", reinterpret_cast<const void*>(listener.function),
                { { reinterpret_cast<std::uintptr_t>(&message) } });
            // Counts the listeners really called; those in an unloaded module are left out.
            ++reached;
        }
        return { { "type", a_type }, { "sender", a_sender }, { "dataLength", a_length }, { "listeners", reached },
            { "elapsedNs", Observer::Nanoseconds() - start }, { "privateBytes", _observer.PrivateBytes() } };
    }

    json Extender::TakeLog()
    {
        json log = std::move(_log);
        // Puts the three empty arrays back at once, so the interface functions can append without
        // a check and a quiet step still shows empty lists. The constructor calls this to set up
        // the first log.
        _log = { { "queries", json::array() }, { "registrations", json::array() }, { "allocations", json::array() } };
        return log;
    }

    // Records a fault for a handle that isn't in the list but doesn't stop the caller, which goes
    // on to its own answer. With plugins 1 and 2 listed, handle 7 is reported together with "1,
    // 2".
    void Extender::CheckHandle(std::uint32_t a_handle, const char* a_operation) const
    {
        const bool listed = std::any_of(_plugins.begin(), _plugins.end(),
            [&](const LoadedPlugin& a_plugin) { return a_plugin.handle == a_handle; });
        if (!listed) {
            std::vector<std::uint32_t> handles;
            for (const auto& plugin : _plugins) {
                handles.push_back(plugin.handle);
            }
            _world.Fault(fmt::format("{}: plugin handle {} is no loaded plugin's ({})", a_operation, a_handle,
                handles.empty() ? std::string("none") : fmt::format("{}", fmt::join(handles, ", "))));
        }
    }

    // Finds a sender regardless of case and returns the spelling on record, or null for an unknown
    // name. The pointer for a plugin leads into the list and holds until the list changes, so
    // RegisterListener copies the text.
    const std::string* Extender::SenderName(const std::string& a_name) const
    {
        // Static because its address is returned.
        static const std::string extender = "SFSE";
        if (EqualsIgnoringCase(a_name, extender)) {
            return &extender;
        }
        for (const auto& plugin : _plugins) {
            if (EqualsIgnoringCase(plugin.name, a_name)) {
                return &plugin.name;
            }
        }
        return nullptr;
    }

    void* Extender::Query(std::uint32_t a_id)
    {
        auto& self = *g_extender;
        // Logged before the answer is chosen, so unknown ids and interfaces withheld by the fault
        // plan show up as well.
        self._log["queries"].push_back(a_id);
        switch (a_id) {
        case interface_id::kMessaging:
            return self._faults.noMessaging ? nullptr : &self._messaging;
        case interface_id::kTrampoline:
            return self._faults.noTrampoline ? nullptr : &self._trampoline;
        case interface_id::kMenu:
            return &self._menu;
        case interface_id::kTask:
            return &self._task;
        default:
            return nullptr;
        }
    }

    std::uint32_t Extender::PluginHandle()
    {
        auto& self = *g_extender;
        if (self._loading == 0) {
            // The call still returns, with 0, which is no plugin's handle.
            self._world.Fault("GetPluginHandle called outside SFSEPlugin_Load");
        }
        return self._loading;
    }

    const HostPluginInfo* Extender::PluginInfo(const char* a_name)
    {
        auto& self = *g_extender;
        // Null for every name until the load pass is over, since the records aren't filled before
        // that.
        if (!self._infoFilled) {
            return nullptr;
        }
        for (const auto& plugin : self._plugins) {
            if (a_name != nullptr && EqualsIgnoringCase(plugin.name, a_name)) {
                return &plugin.info;
            }
        }
        return nullptr;
    }

    bool Extender::RegisterListener(std::uint32_t a_handle, const char* a_sender, HostListener a_listener)
    {
        auto& self = *g_extender;
        self.CheckHandle(a_handle, "register listener");
        json registration{ { "handle", a_handle }, { "sender", a_sender != nullptr ? json(a_sender) : json(nullptr) } };
        // Completes the registration's log entry and returns the answer. It moves the entry away,
        // so it can be used once per call and each use must return directly.
        const auto answer = [&](bool a_accepted, const char* a_why) {
            registration["accepted"] = a_accepted;
            if (a_why != nullptr) {
                registration["why"] = a_why;
            }
            self._log["registrations"].push_back(std::move(registration));
            return a_accepted;
        };

        // The extender refuses a handle beyond its count of plugins: the list's size (every plugin
        // that passed its checks and was not taken out, loaded or not), plus one during the load
        // calls.
        const auto count = self._plugins.size() + (self._loadPassOver ? 0 : 1);
        // Compares with the size of the list, not with the handles in it. If 1 and 2 of three
        // plugins were taken out, the count is 1 + 1 = 2 during the load calls, and handle 3 is
        // refused although it is listed.
        if (a_handle > count) {
            return answer(false, "handle beyond the count of listed plugins");
        }
        // The fault plan comes first, so a null listener is logged as "refuseListener" when both
        // apply.
        if (self._faults.refuseListener || a_listener == nullptr) {
            return answer(false, self._faults.refuseListener ? "refuseListener" : "null listener");
        }
        // A null sender: every plugin in the list but the caller (not the extender).
        std::vector<std::string> senders;
        // The list is expanded at this moment into one listener for each plugin: with handles 1 to
        // 3 and caller 2, the senders are 1 and 3. A lone plugin gets none and is still answered
        // true.
        if (a_sender == nullptr) {
            for (const auto& plugin : self._plugins) {
                if (plugin.handle != a_handle) {
                    senders.push_back(plugin.name);
                }
            }
            registration["senders"] = senders;
        } else if (const auto* name = self.SenderName(a_sender)) {
            senders.push_back(*name);
        } else {
            return answer(false, "no such sender");
        }
        bool repeated = false;
        for (const auto& sender : senders) {
            // A listener is known by its handle and sender, not by its function. Registering again
            // for the same sender keeps the first function and is accepted, with the repeat noted
            // in the log.
            const bool known =
                std::any_of(self._listeners.begin(), self._listeners.end(), [&](const Listener& a_known) {
                    return a_known.handle == a_handle && EqualsIgnoringCase(a_known.sender, sender);
                });
            if (known) {
                repeated = true;
            } else {
                self._listeners.push_back({ a_handle, sender, a_listener });
            }
        }
        if (repeated) {
            registration["repeated"] = true;
        }
        return answer(true, nullptr);
    }

    // Checks the handle and delivers nothing: a plugin's own message is always answered false.
    bool Extender::DispatchFromPlugin(std::uint32_t a_handle, std::uint32_t, void*, std::uint32_t, const char*)
    {
        g_extender->CheckHandle(a_handle, "dispatch");
        return false;
    }

    void* Extender::AllocateBranch(std::uint32_t a_handle, std::uint64_t a_size)
    {
        auto& self = *g_extender;
        self.CheckHandle(a_handle, "branch pool allocation");
        // The planned failure takes nothing from the pool, so the offsets of other blocks don't
        // shift.
        if (self._faults.nullBlock) {
            self._log["allocations"].push_back({ { "handle", a_handle }, { "size", a_size }, { "granted", false } });
            return nullptr;
        }
        void* block = self._pool.Allocate(a_size);
        if (block == nullptr) {
            // The extender never answers null: a used-up pool stops the game on an illegal
            // instruction, which the crash report records.
            self._world.Fault(fmt::format("the branch pool is used up: {} bytes asked for", a_size));
            __builtin_trap();
        }
        // Logged as the distance from the pool's base instead of an address; the first block
        // handed out is at 0.
        const auto offset =
            static_cast<const std::uint8_t*>(block) - static_cast<const std::uint8_t*>(self._pool.Base());
        self._log["allocations"].push_back(
            { { "handle", a_handle }, { "size", a_size }, { "granted", true }, { "offset", offset } });
        return block;
    }

    // Any request here is a fault of its own, besides the handle check, and gets null.
    void* Extender::AllocateLocal(std::uint32_t a_handle, std::uint64_t)
    {
        g_extender->CheckHandle(a_handle, "local pool allocation");
        g_extender->_world.Fault("the plugin asked for the local pool, which it does not use");
        return nullptr;
    }
}
