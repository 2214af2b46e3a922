/*
 * Predicts what the next start of the game will do with an installed copy of the plugin, by
 * repeating on the files the checks that the script extender and the plugin's own start-up make.
 * inspect runs the list built by steps() in order; each step reads a Context and returns Findings,
 * made of report lines, an optional stop, an optional concern and new facts. Those facts are
 * merged into the Context before the next step, so later steps build on earlier ones, and Needs
 * keeps a step from running before the facts it dereferences exist. The first stop becomes the
 * verdict unless a later decisive one replaces it, and after a stop just the steps marked
 * afterStop still run. render_text, render_json and exit_status then turn the finished Report into
 * output without looking at the disk again.
 */
#include "Check.h"

#include "ExtenderRules.h"
#include "FileSearch.h"
#include "GameFolder.h"
#include "JsonText.h"
#include "MappedFile.h"
#include "PEFile.h"
#include "PathText.h"
#include "ProfileText.h"
#include "SiteCheck.h"

#include "REL/Codec.h"
#include "REL/LibraryName.h"
#include "REL/LibraryText.h"
#include "REL/LibraryFile.h"
#include "REL/PEImage.h"
#include "REL/ShownText.h"
#include "RuntimesText.h"
#include "RE/Ops.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "StartUp.h"
#include "VersionRecord.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;
        using Brevanth::ReleaseText;
        using REL::Version;

        // Its presence is the whole test for a Steam copy: the platform step sets the steam fact
        // from this file alone, and the choice of address library follows from that fact.
        constexpr std::string_view kSteamMarker = "steam_api64.dll";
        constexpr std::string_view kExtenderLoader = "sfse_loader.exe";
        constexpr std::string_view kRecordExport = SFSE::kVersionDataExport;
        constexpr std::string_view kLoadExport = "SFSEPlugin_Load";
        constexpr std::uint16_t kMachineAmd64 = 0x8664;
        // The fixed fields of a 64-bit optional header take 112 bytes and each data directory
        // takes 8, so 112 + 16 * 8 = 240 = 0xF0.
        constexpr std::uint16_t kOptionalHeaderSize = 0xF0;  // x64, with its 16 data directories

        bool is_file(const fs::path& a_path)
        {
            // The overload with an error code does not throw for a file system error, so a missing
            // file and one that cannot be examined both come out as false. Links are followed
            // here, unlike in the search for second copies.
            std::error_code error;
            return fs::is_regular_file(a_path, error);
        }

        // A memory failure while reading a_file names that file.
        template <class Read>
        auto naming_on_failure(const fs::path& a_file, const Read& a_read)
        {
            // Just std::bad_alloc is turned into a message; other exceptions pass through
            // unchanged. The new runtime_error is not caught in inspect either, so it ends the
            // whole inspection and reaches the caller.
            try {
                return a_read();
            } catch (const std::bad_alloc&) {
                // The size is asked for again without throwing: if that fails too, the message
                // shows "?" in its place, rather than a file system error hiding the memory
                // failure.
                std::error_code error;
                const auto size = fs::file_size(a_file, error);
                throw std::runtime_error(fmt::format("not enough memory to read {} ({} bytes)", utf8(a_file),
                    error ? std::string("?") : REL::grouped_number(size)));
            }
        }

        // With builds, as the running game's version is shown beside them.
        std::string full_version(const Version& a_version) { return a_version.string(); }

        // The settings file as the plugin's reload sees it.
        struct SettingsView
        {
            // Set once the file has been read whole. With it false the profile is empty too, which
            // is how ReadSettings is asked for the values that hold without a file.
            bool exists{ false };
            Profile profile;

            [[nodiscard]] bool Exists() const { return exists; }
            [[nodiscard]] std::string String(std::string_view a_section, std::string_view a_key) const
            {
                // The same lookup is used again later to explain odd values, so the explanation
                // and the value that ReadSettings sees come from one reading of the text.
                return profile.string(a_section, a_key);
            }
        };

        // Tens of MB are still read (a value pasted whole); larger is no settings file someone wrote.
        constexpr std::uintmax_t kLargestSettings = std::uintmax_t{ 64 } << 20;

        // Ignored lines named one by one; the rest are counted.
        constexpr std::size_t kShownIgnoredLines = 20;

        // A verdict's plain first lines: what happens at the next start, then what to do.
        Plain not_run(std::string_view a_why, std::string a_todo)
        {
            // a_why is set into the middle of a sentence and gets its full stop here, so callers
            // pass a clause without one. a_todo is a finished sentence and is passed on as it is.
            return { fmt::format("Brevanth will not run at the next start: {}.", a_why), std::move(a_todo) };
        }
        // Keeps the same signature as not_run, because missing_library takes either of them as a
        // function pointer.
        Plain stops(std::string_view a_why, std::string a_todo)
        {
            return { fmt::format("The game will stop at the next start, with a message from Brevanth: {}.", a_why),
                std::move(a_todo) };
        }
        Plain starts_but(std::string_view a_but, std::string a_todo)
        {
            // Used for concerns: the plugin does start, so this text goes to concern_at and leaves
            // the verdict alone.
            return { fmt::format("Brevanth will start, but {}.", a_but), std::move(a_todo) };
        }

        // Advice that begins with a file's name keeps its case.
        std::string sentence(std::string a_text)
        {
            // Returned before the first character is touched, and without adding a lone full stop.
            if (a_text.empty()) {
                return a_text;
            }
            // A dot in the first word marks it as a file name. "install the file" becomes "Install
            // the file.", while "Some.ini is elsewhere" keeps its first letter and just gains the
            // full stop. Text without a space counts as one word, since substr then takes it
            // whole.
            if (const auto word = a_text.substr(0, a_text.find(' ')); word.find('.') == std::string::npos) {
                // The cast to unsigned char matters for UTF-8 text: toupper is undefined for
                // negative values, and bytes above 0x7F are negative where char is signed.
                a_text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a_text[0])));
            }
            return a_text + '.';
        }

        // Facts by the step that finds them; the walk keeps them for later steps and the report.
        struct Facts
        {
            // game
            std::optional<MappedFile> image;         // none outside a game folder
            // Filled by the game step before it reads the version, so a step that needs the
            // version, or the rows that depend on it, may dereference the layout without a test of
            // its own.
            std::optional<REL::ImageLayout> layout;  // sections as in the loaded image
            // Most later steps depend on this one. When the executable does not tell its version
            // it stays empty, and the steps that declare Needs::version are passed over.
            std::optional<Version> version;          // when the file tells it
            // platform
            std::optional<bool> steam;
            // script extender: when its DLL's version resource tells it
            std::optional<Version> extenderVersion;
            // plugin: the readable record, and what keeps the extender from loading the DLL once the
            // record passes its checks
            std::optional<SFSE::PluginVersionData> record;
            // Written by the plugin step and turned into a stop by record_checks, because the
            // extender meets this refusal after its checks of the record.
            std::optional<std::string> loadRefusal;
            // game support
            std::optional<GameSupport> support;
            // address library: once the file is accepted
            std::optional<std::vector<REL::database::entry_t>> rows;
            // The path as the plugin names it in its own messages, not as spelled on disk. It is
            // set together with rows, so a step that has the rows may dereference it.
            std::optional<std::string> libraryPath;
            // call sites
            std::optional<std::vector<CallSite>> callSites;
            // settings: at the next load
            std::optional<std::vector<Setting>> settings;
            // log: where it is written, and the file when it is there
            std::optional<std::string> log;
            // Set when the log exists at the time of the check; log above is filled in either
            // case.
            std::optional<fs::path> logFile;

            // Merges what one step found into what is already known. An empty optional means "not
            // looked at" and leaves the earlier fact in place, so a step need not repeat what it
            // received. A new field in Facts needs its own keep line here, or the value a step
            // finds is dropped without a sign.
            void take(Facts&& a_later)
            {
                const auto keep = [](auto& a_fact, auto& a_found) {
                    if (a_found) {
                        a_fact = std::move(a_found);
                    }
                };
                keep(image, a_later.image);
                keep(layout, a_later.layout);
                keep(version, a_later.version);
                keep(steam, a_later.steam);
                keep(extenderVersion, a_later.extenderVersion);
                keep(record, a_later.record);
                keep(loadRefusal, a_later.loadRefusal);
                keep(support, a_later.support);
                keep(rows, a_later.rows);
                keep(libraryPath, a_later.libraryPath);
                keep(callSites, a_later.callSites);
                keep(settings, a_later.settings);
                keep(log, a_later.log);
                keep(logFile, a_later.logFile);
            }
        };

        // concern: what still wants fixing when nothing stops the start.
        struct Findings
        {
            // Kept in the order they were added, which is also their order in the report.
            std::vector<Line> lines;
            std::optional<Verdict> stop;
            // Looked at by inspect together with stop; setting it without a stop has no effect.
            bool decisive{ false };  // its stop outranks those of earlier steps
            std::optional<Plain> concern;
            Facts found;

            void add(std::string a_check, Status a_status, std::string a_text)
            {
                lines.push_back({ std::move(a_check), a_status, std::move(a_text) });
            }

            // The first stop in the step's own order wins.
            void stop_at(Outcome a_outcome, std::string a_text, Plain a_plain)
            {
                // Steps may therefore call this for every failure they meet, in a loop or in
                // sequence, as long as they do so in the order the failures would show at the real
                // start.
                if (!stop) {
                    stop = Verdict{ a_outcome, std::move(a_text), std::move(a_plain) };
                }
            }

            void concern_at(Plain a_plain)
            {
                // Keeps the first concern, as stop_at keeps the first stop. inspect applies the
                // same rule between steps, so a single concern reaches the report however many
                // lines mention one.
                if (!concern) {
                    concern = std::move(a_plain);
                }
            }
        };

        constexpr std::string_view kVerifyFiles = "Verify the game's files in Steam.";

        // All a step reads.
        struct Context : Facts
        {
            // The folder is not adjusted here: a step joins its relative paths to it, and messages
            // that quote the plugin's own texts use it exactly as given.
            fs::path game;
            // Without it the log step cannot look for the file and describes its usual place in
            // words instead.
            std::optional<fs::path> logFolder;
            CodePage codePage;

            // The built-in record stands in when no readable one is installed.
            [[nodiscard]] const SFSE::PluginVersionData& judged_record() const
            {
                // Static, because the function returns a reference that must stay valid after it
                // returns. Being constexpr, the record is built at compile time.
                static constexpr SFSE::PluginVersionData kBuiltIn = MakeVersionRecord();
                return record ? *record : kBuiltIn;
            }

            // Found as Windows finds it, ignoring letter case.
            [[nodiscard]] fs::path at(const fs::path& a_relative) const { return find_path(game, a_relative); }
            // With the names actually on disk, as a player reads them.
            [[nodiscard]] fs::path read(const fs::path& a_relative) const { return listed_names(game, a_relative); }
            [[nodiscard]] std::string shown_at(const fs::path& a_relative) const { return shown(read(a_relative)); }
        };

        std::optional<Version> file_version(const fs::path& a_path)
        {
            // Each stage passes an empty result on: a file that cannot be mapped, is no PE image,
            // or has no product version ends as nullopt. The caller cannot tell these apart and
            // treats them all as "version not known".
            const auto bytes = MappedFile::open(a_path);
            const auto file = bytes ? PEFile::parse(bytes->bytes()) : std::nullopt;
            const auto text = file ? file->product_version() : std::nullopt;
            if (!text) {
                return std::nullopt;
            }
            // The text is converted one character at a time through the iterator pair, so it does
            // not matter how wide wchar_t is on the system where the check runs.
            const auto parsed = REL::detail::parse_product_version(std::wstring(text->begin(), text->end()));
            // Text that is present but does not parse counts as no version, so that a half-read
            // number is not compared with anything.
            return parsed.error.empty() ? std::optional(parsed.version) : std::nullopt;
        }

        // a_wanted (or one of a_also) found elsewhere below the game folder, with the move that fixes it.
        std::optional<std::string> search_advice(
            const Context& a_context, const fs::path& a_wanted, const std::vector<std::string>& a_also = {})
        {
            auto names = a_also;
            // The wanted file's own name goes first in the list of names to look for; a_also adds
            // other names under which the file may have been saved.
            names.insert(names.begin(), utf8(a_wanted.filename()));
            const auto wanted = a_context.read(a_wanted);
            for (const auto& found : find_below(a_context.game, names)) {
                // A hit at the wanted place is skipped, as moving a file onto itself is no advice.
                // The first other hit is returned and the rest go unmentioned, so the order in
                // which find_below lists them decides what is suggested.
                if (found != wanted) {
                    return move_advice(found, wanted);
                }
            }
            return std::nullopt;
        }

        Findings game(const Context& a_context)
        {
            // The first step of the walk, and the one that fills image, layout and version. Its
            // early returns differ in what they leave behind: no image ends the whole walk, while
            // an image without a version lets the steps that need no version go on.
            Findings out;
            auto mapped = MappedFile::open(a_context.at(kGameExe));
            if (!mapped) {
                out.add("game", Status::problem,
                    fmt::format("{} not found in {}: run brevanth-check in the game folder, or give that folder "
                                "(or any file in it)",
                        kGameExe, utf8(a_context.game)));
                out.stop_at(Outcome::not_loaded, fmt::format("there is no {} in {}", kGameExe, utf8(a_context.game)),
                    { fmt::format("This is not a game folder: there is no {} in {}.", kGameExe, utf8(a_context.game)),
                        fmt::format("Run brevanth-check in the game folder (the one that holds {0}), or drop {0} on "
                                    "it; in a terminal, give it the game folder: brevanth-check \"GAME FOLDER\".",
                            kGameExe) });
                return out;
            }
            const auto bytes = mapped->bytes();
            // Asked before any version is read: when the system will not load the image, what its
            // resources say has no bearing on the outcome.
            if (const auto refusal = loader_refusal(bytes)) {
                out.add("game", Status::problem,
                    fmt::format("{} cannot be loaded: it {}, and the system refuses such an image: verify the game's "
                                "files",
                        kGameExe, *refusal));
                out.stop_at(Outcome::not_loaded,
                    fmt::format("the system refuses to load {}: it {}", kGameExe, *refusal),
                    not_run(fmt::format("{} is damaged, and the system will not start it", kGameExe),
                        std::string(kVerifyFiles)));
                // The image is handed over even though it is refused, because inspect takes a
                // missing image to mean that this is no game folder and breaks off the report.
                out.found.image = std::move(mapped);
                return out;
            }
            const auto file = PEFile::parse(bytes);
            out.found.layout = REL::detail::read_layout(std::as_bytes(bytes));
            // Moved into the findings before the version is read, so that both early returns below
            // still hand the image over and the walk continues.
            out.found.image = std::move(mapped);
            const auto text = file ? file->product_version() : std::nullopt;
            if (!text) {
                out.add("game", Status::problem,
                    fmt::format("{} has no readable product version in its version resource: verify the game's files",
                        kGameExe));
                // The outcome is a box and not not_loaded: the message quoted here is one shown
                // while the game starts. The plain text beside it is for readers who want to know
                // what to do, not what the box says.
                out.stop_at(Outcome::box, REL::detail::no_version_resource_text(utf8(a_context.game / kGameExe)),
                    stops("Starfield.exe does not tell its version", std::string(kVerifyFiles)));
                return out;
            }
            const auto parsed = REL::detail::parse_product_version(std::wstring(text->begin(), text->end()));
            // A version resource that exists but cannot be parsed gets its own line and box,
            // quoting the parser's error. That text comes from the file, so it is escaped before
            // it goes into the line.
            if (!parsed.error.empty()) {
                out.add("game", Status::problem,
                    fmt::format("{}: its product version is refused ({}): verify the game's files", kGameExe,
                        REL::shown_text(parsed.error)));
                out.stop_at(Outcome::box, REL::detail::bad_product_version_text(parsed.error),
                    stops("Starfield.exe does not tell its version", std::string(kVerifyFiles)));
                return out;
            }
            out.add("game", Status::ok, fmt::format("{} {}", kGameExe, parsed.version.string()));
            out.found.version = parsed.version;
            return out;
        }

        Findings platform(const Context& a_context)
        {
            Findings out;
            if (is_file(a_context.at(kSteamMarker))) {
                out.add("platform", Status::ok, fmt::format("Steam ({} found)", kSteamMarker));
                // Set to true here and left empty otherwise, so readers use value_or(false). No
                // step records a definite "not Steam".
                out.found.steam = true;
                return out;
            }
            // The file's absence has two possible causes which this check cannot tell apart, so
            // both the line and the advice name both of them.
            out.add("platform", Status::problem,
                fmt::format("no {}: on Steam a game file is missing, so verify the game's files in Steam; without "
                            "it this is the Microsoft "
                            "Store build, where the script extender does not start",
                    kSteamMarker));
            out.stop_at(Outcome::not_loaded, "the script extender does not start on the Microsoft Store build",
                not_run(fmt::format("the script extender cannot start this copy of the game ({} is missing: the "
                                    "Microsoft Store build, or a Steam copy that lacks a file)",
                            kSteamMarker),
                    "If you play on Steam, verify the game's files in Steam; on the Microsoft Store build the script "
                    "extender does not run."));
            return out;
        }

        // The script extender uses the ANSI file functions: outside the ANSI code page it may not find its plugins.
        Findings folder_name(const Context& a_context)
        {
            Findings out;
            // Escaped: what lies outside the code page may include controls (U+0080 and others).
            const auto outside = REL::shown_text(outside_code_page(a_context.game, a_context.codePage));
            // A path that fits the code page adds no line at all, unlike most steps, which report
            // an "ok". The text is already escaped, but escaping keeps an empty string empty, so
            // the test holds.
            if (outside.empty()) {
                return out;
            }
            out.add("folder name", Status::problem,
                fmt::format("the game folder's path has characters outside the system's ANSI code page ({}): {}; "
                            "the script extender names files through the ANSI file functions, so it may fail to "
                            "find its plugins there, although Brevanth handles such paths: move the game to a "
                            "folder with plain names",
                    a_context.codePage.number, outside));
            out.stop_at(Outcome::not_loaded,
                fmt::format("the script extender may fail to find its plugins: the game folder's path has characters "
                            "outside the ANSI code page ({})",
                    a_context.codePage.number),
                { fmt::format("Brevanth will probably not run at the next start: the game folder's path has "
                              "characters ({}) that the script extender cannot use, so it may not find its plugins.",
                      outside),
                    "Move the game to a folder whose path has only plain names (English letters, digits and "
                    "spaces)." });
            return out;
        }

        Findings extender(const Context& a_context)
        {
            Findings out;
            // Dereferenced without a test: the table of steps declares Needs::version for this
            // one.
            const auto& version = *a_context.version;
            const auto library = extender_file(version);
            const auto releases = releases_for(version);
            std::vector<std::string> missing;
            // Both files are looked for before anything is reported, so that one line can name
            // both when both are missing. The string views point at a constant and at library,
            // which outlives the loop.
            for (const std::string_view file : { kExtenderLoader, std::string_view(library) }) {
                if (!is_file(a_context.at(file))) {
                    missing.emplace_back(file);
                }
            }
            const auto game = ReleaseText(version);
            // The list of releases for a game version may be empty. The text then falls back to
            // naming the game version alone, so that no sentence is left with a gap where the
            // release should be.
            const auto which = releases.empty()
                ? std::string("the script extender made for game version " + game)
                : fmt::format("script extender {} (made for game version {})", releases, game);
            if (!missing.empty()) {
                out.add("script extender", Status::problem,
                    fmt::format("{} not found: install {} and start the game with {}", fmt::join(missing, " and "),
                        which, kExtenderLoader));
                out.stop_at(Outcome::not_loaded, "the script extender for this game version is not installed",
                    not_run(fmt::format("the script extender for game version {} is not installed", game),
                        fmt::format("Install {}, then start the game with {}.", which, kExtenderLoader)));
                return out;
            }
            out.add("script extender", Status::ok, fmt::format("{} and {} found", kExtenderLoader, library));
            // The version goes into the facts, where record_checks judges the plugin's demand
            // against it; dll is just a second name for that same optional. It stays empty if the
            // DLL does not tell its version.
            const auto& dll = out.found.extenderVersion = file_version(a_context.at(library));
            const auto loader = file_version(a_context.at(kExtenderLoader));
            // Both versions have to be known. The refusal needs a loader at or above the limit and
            // a DLL below it: a loader exactly at the limit refuses a DLL one step older, while
            // two files on the same side of the limit pass. With either version unknown nothing is
            // claimed.
            if (loader && dll && kLoaderRefusesOlderFrom.pack() <= loader->pack() &&
                dll->pack() < kLoaderRefusesOlderFrom.pack()) {
                const auto newer = ReleaseText(*loader);
                out.add("script extender", Status::problem,
                    fmt::format("{} is {} and refuses {}, which is {}, as too old: install all the files of script "
                                "extender {} again",
                        kExtenderLoader, newer, library, ReleaseText(*dll), newer));
                out.stop_at(Outcome::not_loaded, "the script extender's loader refuses its DLL as too old",
                    not_run(fmt::format("the script extender's files come from two releases, and its {} ({}) refuses "
                                        "the older {} ({})",
                                kExtenderLoader, newer, library, ReleaseText(*dll)),
                        fmt::format("Install all the files of script extender {} into the game folder again.", newer)));
            }
            return out;
        }

        // Another Brevanth the extender loads (a file manager's copy, a "Brevanth.dll_old"): both would run.
        void copies(const Context& a_context, const fs::path& a_plugin, const std::string& a_name, Findings& a_out)
        {
            std::error_code error;
            fs::directory_iterator it(a_plugin.parent_path(), error);
            // Opening the folder or moving to the next entry may fail; either failure sets error
            // and ends the loop quietly, keeping the copies found so far.
            for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
                const auto& other = it->path();
                const auto stem = utf8(other.stem());
                std::error_code statError;
                // The installed DLL itself is passed over, as are names the extender's pattern
                // does not match. symlink_status looks at the link and not at its target, so a
                // symbolic link is no regular file here and is passed over too.
                if (other.filename() == a_plugin.filename() || !loaded_by_dll_pattern(utf8(other.filename())) ||
                    !fs::is_regular_file(it->symlink_status(statError))) {
                    continue;
                }
                // The cheap test on the file name comes first. Just when it fails is the file
                // opened and the name in its exported record compared, which finds a copy that was
                // renamed to something else.
                bool same = starts_with_name(stem, "Brevanth");
                if (!same) {
                    const auto bytes = MappedFile::open(other);
                    const auto file = bytes ? PEFile::parse(bytes->bytes()) : std::nullopt;
                    const auto exported =
                        file ? file->exported(kRecordExport, sizeof(SFSE::PluginVersionData)) : std::nullopt;
                    SFSE::PluginVersionData record{};
                    if (exported) {
                        // exported was asked for with the size of the record, so this many bytes
                        // are there. They are copied because the bytes in the file need not be
                        // aligned for the structure.
                        std::memcpy(&record, exported->data(), sizeof(record));
                        same = record_name(record) == a_name;
                    }
                }
                if (!same) {
                    continue;
                }
                const auto name = utf8(other.filename());
                const auto folder = a_context.shown_at(kPluginFolder);
                const auto file = shown(a_context.read(kPluginFolder) / other.filename());
                const bool dll = same_name(other.extension(), ".dll");
                // A copy with the plain .dll extension is to be deleted. One such as
                // "Brevanth.dll_old" was probably kept on purpose, so the advice is to move it or
                // to change its extension.
                const auto fix = dll ? fmt::format("delete {}", name)
                                     : fmt::format("move {} out of {}, or give it an extension that does not begin "
                                                   "with \"dll\"",
                                           name, folder);
                a_out.add("plugin", Status::problem,
                    dll ? fmt::format("{} is another copy of Brevanth: the script extender loads every DLL in {}, so "
                                      "both would run: {}",
                              file, folder, fix)
                        : fmt::format("{} is another copy of Brevanth, and the script extender loads it too: its "
                                      "extension begins with \"dll\", and Windows matches such a file by its short "
                                      "name, which ends in .DLL: {}",
                              file, fix));
                // Every copy gets a problem line, but the concern is taken from the first. A
                // second copy does not stop the start, hence no stop_at.
                a_out.concern_at(
                    starts_but(fmt::format("twice: {} is a second copy of it that the script extender loads too", file),
                        sentence(fix)));
            }
        }

        Plain damaged_plugin()
        {
            return not_run(fmt::format("{} is damaged or is not Brevanth", kPluginFile),
                fmt::format("Unpack {} into the game folder again.", kReleaseZip));
        }

        // One missing file, two ways to fail: with not_run as a_lead the extender refuses the
        // plugin beforehand, with stops the plugin itself reports it in a box. The advice is the
        // same, and a_advice, when the file was found elsewhere, takes the place of the general
        // one.
        Plain missing_library(Plain (*a_lead)(std::string_view, std::string), const Version& a_version,
            const std::optional<std::string>& a_advice)
        {
            return a_lead(fmt::format("the address library for game version {} is missing", ReleaseText(a_version)),
                a_advice
                    ? sentence(*a_advice)
                    : fmt::format("Install the address library for exactly game version {}.", ReleaseText(a_version)));
        }

        // On Steam, the Microsoft Store build's file is no stand-in: its offsets are another program's.
        std::optional<std::string> library_search(const Context& a_context, const fs::path& a_wanted)
        {
            const auto other = REL::database::file_name(*a_context.version, REL::Platform::kMicrosoftStore);
            // On Steam the Store build's name is searched for as well, so that a player who
            // downloaded the wrong file is told so. Without the steam fact just the wanted name is
            // looked for.
            auto advice = search_advice(a_context, a_wanted,
                a_context.steam.value_or(false) ? std::vector{ other } : std::vector<std::string>{});
            // Recognises the wrong file by the start of the advice, so it depends on move_advice
            // opening its text with the name of the file that was found. Were that wording to
            // change, the player would be told to move a file that cannot serve.
            if (advice && advice->starts_with(other)) {
                return fmt::format("{} is the Microsoft Store build's file, and this game is the Steam build: install "
                                   "the Steam build's file, {}, for exactly game version {}",
                    other, utf8(a_wanted.filename()), a_context.version->string());
            }
            return advice;
        }

        // Names differing only in case (possible on a Linux disk): the game reads one, never the other.
        Findings folders(const Context& a_context)
        {
            Findings out;
            // Each pair of twins gives a note with the move that mends it, and the first also
            // becomes the concern. None of this is a stop: the plugin may still load from the
            // folder that is read.
            for (const auto& twins : case_twins(a_context.game, kPluginFolder / kPluginFile)) {
                for (const auto& other : twins.others) {
                    out.add("folders", Status::note,
                        fmt::format("{} and {} differ only in letter case: the game reads {}, and never what lies in "
                                    "{}: move what you put in {} into {}",
                            shown(twins.read), shown(other), shown(twins.read), shown(other), shown(other),
                            shown(twins.read)));
                    out.concern_at(starts_but(fmt::format("the game reads only the folder {}, not {} beside it (their "
                                                          "names differ only in letter case)",
                                                  shown(twins.read), shown(other)),
                        fmt::format("Move what you put in {} into {}.", shown(other), shown(twins.read))));
                }
            }
            return out;
        }

        // With no readable record, later steps judge the built-in one (game support, the log's name).
        Findings plugin(const Context& a_context)
        {
            Findings out;
            const auto path = kPluginFolder / kPluginFile;
            const auto bytes = MappedFile::open(a_context.at(path));
            if (!bytes) {
                // A DLL lying in some other folder below the game gets advice to move it; with
                // none to be found, the advice is to unpack the release. Both are the same
                // outcome, not_loaded, with the same technical text.
                if (const auto advice = search_advice(a_context, path)) {
                    out.add("plugin", Status::problem, fmt::format("{} not found: {}", shown(path), *advice));
                    out.stop_at(Outcome::not_loaded, fmt::format("{} is not installed", shown(path)),
                        not_run(fmt::format("{} is not where the script extender looks for it ({})", kPluginFile,
                                    a_context.shown_at(kPluginFolder)),
                            sentence(*advice)));
                    return out;
                }
                out.add("plugin", Status::problem,
                    fmt::format("{} not found: unpack {} into the game folder", shown(path), kReleaseZip));
                out.stop_at(Outcome::not_loaded, fmt::format("{} is not installed", shown(path)),
                    not_run("Brevanth is not installed",
                        fmt::format("Unpack {} into the game folder, so that its Data folder lands on the game's own "
                                    "Data folder.",
                            kReleaseZip)));
                return out;
            }
            const auto damaged = damaged_plugin();
            const auto file = PEFile::parse(bytes->bytes());
            // Adds the line and the stop for an image the system would not map, then moves out
            // into the result. As out is captured by reference and emptied by that, callers return
            // the result at once and do not touch out again.
            const auto refused = [&](const std::string& a_why) {
                out.add("plugin", Status::problem,
                    fmt::format("{} cannot be loaded: {} (not the plugin, or damaged): unpack {} again", shown(path),
                        a_why, kReleaseZip));
                out.stop_at(Outcome::not_loaded,
                    fmt::format("the script extender cannot load {}: the system refuses the image", shown(path)),
                    damaged);
                return std::move(out);
            };
            // The system maps no x64 image with a shorter optional header: no record can be read.
            if (file && file->optional_header_size() < kOptionalHeaderSize) {
                return refused(fmt::format("its optional header is 0x{:X} bytes, not 0x{:X}",
                    file->optional_header_size(), kOptionalHeaderSize));
            }
            if (const auto refusal = loader_refusal(bytes->bytes())) {
                return refused("it " + *refusal);
            }
            // The size is part of the request, so a record that does not fit in the file counts as
            // no record. From here on file is known to hold a value, because exported can have one
            // just when file does.
            const auto exported = file ? file->exported(kRecordExport, sizeof(SFSE::PluginVersionData)) : std::nullopt;
            if (!exported) {
                out.add("plugin", Status::problem,
                    fmt::format("the script extender cannot read what {} says of itself (it has no readable {} "
                                "record: not the plugin, or damaged): unpack {} again",
                        shown(path), kRecordExport, kReleaseZip));
                out.stop_at(Outcome::not_loaded,
                    fmt::format("the script extender cannot read the record of {}", shown(path)), damaged);
                return out;
            }
            // The record is stored even if the checks below find damage: the record checks run
            // after a stop as well, and tell what the extender would say of its contents.
            auto& record = out.found.record.emplace();
            std::memcpy(&record, exported->data(), sizeof(record));
            // Another machine is refused as the record is read; a missing load entry only after the
            // record's checks, so record_checks meets that refusal.
            std::string damage;
            // The two kinds of damage differ in when they count. A wrong machine stops here at
            // once; a missing load entry goes to loadRefusal, so that a refusal from the record's
            // checks can come before it.
            if (file->machine() != kMachineAmd64) {
                damage = fmt::format("is built for machine 0x{:X}, not x64 (0x{:X})", file->machine(), kMachineAmd64);
                out.stop_at(Outcome::not_loaded,
                    fmt::format("the script extender cannot load {}: it {}", shown(path), damage), damaged);
            } else if (!file->loader_finds(kLoadExport)) {
                damage = fmt::format("exports no {}", kLoadExport);
                out.found.loadRefusal = fmt::format("the script extender cannot load {}: it {}", shown(path), damage);
            }
            if (damage.empty()) {
                out.add("plugin", Status::ok,
                    fmt::format("{}: {} {}", a_context.shown_at(path), REL::shown_text(record_name(record)),
                        ReleaseText(Version::unpack(record.pluginVersion))));
            } else {
                out.add("plugin", Status::problem,
                    fmt::format(
                        "{} {} (not the plugin, or damaged): unpack {} again", shown(path), damage, kReleaseZip));
            }
            // Called last and also for a damaged DLL, since second copies are loaded regardless of
            // the state of this one. The name from the record just read is what other files are
            // compared with.
            copies(a_context, a_context.at(path), record_name(record), out);
            return out;
        }

        // Decisive: no file the player can install changes it.
        Findings game_support(const Context& a_context)
        {
            Findings out;
            // The judgement is stored whether it is good or bad, because the report carries it on.
            // It uses the built-in record when none could be read, so the question "is this game
            // version supported" has an answer even without an installed plugin.
            auto& support = out.found.support =
                judge_game_support(a_context.game, *a_context.version, a_context.judged_record());
            if (!support->supported) {
                out.add("game support", Status::problem, support->text);
                out.stop_at(Outcome::not_loaded, support->verdict, { support->first, support->choices });
                // Lets this stop replace one from an earlier step. If the extender is missing and
                // the game version is unsupported too, installing the extender would not help, so
                // the verdict has to name the game version.
                out.decisive = true;
            }
            return out;
        }

        // In the extender's order: the first failure is the refusal it lists the plugin with.
        Findings record_checks(const Context& a_context)
        {
            Findings out;
            // Both dereferences rest on Needs::record, which asks for the version and the record.
            const auto& version = *a_context.version;
            const auto& record = *a_context.record;
            const auto libraryFile = kPluginFolder / address_library_file_name(version);
            const auto& extender = a_context.extenderVersion;
            // All of the extender's questions are judged in one call, and the rest of this step
            // just words the answers. When the installed DLL does not tell its version,
            // kExtenderVersion is used in its place.
            const auto found = judge_record(record, version, REL::database::windows_sees(a_context.at(libraryFile)),
                newer_record_rules(version), extender ? extender->pack() : kExtenderVersion);
            const auto refused = [&](std::string a_check, std::string_view a_refusal, const std::string& a_detail) {
                out.add(std::move(a_check), Status::problem,
                    fmt::format("the script extender will not load Brevanth: {}: {}", a_refusal, a_detail));
            };

            // The two faults are reported one at a time, the version first, as a record whose
            // version is 0 gives no reason to trust its name field.
            if (found.badVersionData) {
                refused(
                    "record", kBadVersionData, fmt::format("its record version is 0: unpack {} again", kReleaseZip));
            } else if (found.noName) {
                refused("record", kNoName, fmt::format("its record has no name: unpack {} again", kReleaseZip));
            } else {
                out.add("record", Status::ok,
                    fmt::format("record version {}, name \"{}\"", record.recordVersion, found.name));
            }

            const auto flags = fmt::format("address independence {}, structure independence {}{}", record.addressFlags,
                record.structureFlags,
                record.reservedB != 0 ? fmt::format(", breaking reserved bits 0x{:X}", record.reservedB) : "");
            // Either answer is legitimate, so neither is a problem by itself. It decides how the
            // list of game versions is read further down: a version missing from the list is a
            // note for an independent plugin and a refusal for any other.
            if (found.independent) {
                out.add("independence", Status::ok,
                    fmt::format("Brevanth says it works on any game version, so the script extender does not look "
                                "at its list of game versions ({})",
                        flags));
            } else {
                out.add("independence", Status::note,
                    fmt::format("Brevanth says it works only on the game versions it lists, so the script extender "
                                "loads it only on those ({})",
                        flags));
            }

            // Holds the advice for the verdict. Every failure below gets its own line, but the
            // first one met fills this. The order of the blocks therefore has to agree with the
            // failure that found.refusal() names, or the verdict would state one fault and explain
            // another.
            std::optional<Plain> plain;
            if (found.badVersionData || found.noName) {
                plain = damaged_plugin();
            }
            if (found.libraryMissing) {
                // The search covers the whole game folder, so a library unpacked into the wrong
                // place gives a move as advice, and the general install text is used just when
                // nothing was found.
                const auto advice = library_search(a_context, libraryFile);
                refused("address library", kAddressLibraryMissing,
                    fmt::format("it looks for {} before it loads Brevanth (by that name on Steam and on the "
                                "Microsoft Store alike), and finds none: {}",
                        shown(libraryFile),
                        advice.value_or(
                            fmt::format("install the address library for exactly game version {}", version.string()))));
                if (!plain) {
                    plain = missing_library(not_run, version, advice);
                }
            }

            // Three cases: the running version is listed, which is fine; it is not listed but the
            // plugin is independent, which is a note; or it is not listed and the list counts,
            // which is a refusal.
            if (found.listsRunning) {
                out.add("game version", Status::ok, fmt::format("Brevanth's record lists {}", version.string()));
            } else if (found.independent) {
                out.add("game version", Status::note,
                    fmt::format("Brevanth {} lists {}, not {}: the script extender does not consult the list of an "
                                "independent plugin",
                        ReleaseText(Version::unpack(record.pluginVersion)),
                        Brevanth::RuntimesText(record, full_version), version.string()));
            } else {
                refused("game version", kIncompatibleRuntime,
                    fmt::format("Brevanth {} is made for {}, not {}: use a Brevanth release made for this game version",
                        ReleaseText(Version::unpack(record.pluginVersion)),
                        Brevanth::RuntimesText(record, full_version), version.string()));
                if (!plain) {
                    plain = not_run(fmt::format("this {} is made for game versions {}, not for this game ({})",
                                        kPluginFile, Brevanth::RuntimesText(record), ReleaseText(version)),
                        fmt::format("Install a Brevanth release made for game version {}.", ReleaseText(version)));
                }
            }

            // Without a version resource, judged as the release for the game versions Brevanth supports.
            const auto library = extender_file(version);
            const auto asked = Version::unpack(record.hostVersion).string();
            const auto releases = releases_for(version);
            // Worded without a capital or a full stop because it is used twice: inside the report
            // line as it stands, and through sentence() as the verdict's advice.
            const auto update = releases.empty()
                ? fmt::format("update the script extender")
                : fmt::format(
                      "update the script extender to {} (made for game version {})", releases, ReleaseText(version));
            // With a known version the line compares the plugin's demand with what is installed.
            // Without one the same demand was judged against kExtenderVersion, and the text says
            // so, to keep an assumption from reading like a measurement.
            if (extender) {
                if (found.needsNewerExtender) {
                    refused("script extender version", kNeedsNewerExtender,
                        fmt::format(
                            "Brevanth asks for script extender {}, newer than the installed {}, which is {}: {}", asked,
                            library, extender->string(), update));
                } else {
                    out.add("script extender version", Status::ok,
                        fmt::format("Brevanth asks for script extender {}, which the installed {} ({}) satisfies",
                            asked, library, extender->string()));
                }
            } else {
                // Separates a DLL that is there but does not tell its version from one that is not
                // there. This step also runs after the extender step has stopped, so the second
                // case does occur.
                const auto installed = is_file(a_context.at(library))
                    ? fmt::format(
                          "the installed one's version is not known ({} has no readable version resource)", library)
                    : fmt::format("{} not found", library);
                const auto made = Version::unpack(kExtenderVersion).string();
                if (found.needsNewerExtender) {
                    refused("script extender version", kNeedsNewerExtender,
                        fmt::format("Brevanth asks for script extender {}, newer than {}, the release for the game "
                                    "versions it supports ({}): {}",
                            asked, made, installed, update));
                } else {
                    out.add("script extender version", Status::ok,
                        fmt::format("Brevanth asks for script extender {}, which {} (the release for the game "
                                    "versions it supports) satisfies; {}",
                            asked, made, installed));
                }
            }
            // The last of the refusals, so its advice is used just when no earlier failure has
            // filled plain.
            if (found.needsNewerExtender && !plain) {
                plain = not_run("it needs a newer script extender than the one installed", sentence(update));
            }

            // One stop for all of the record's failures. An empty refusal means that the extender
            // accepts the record, and no stop is set.
            if (const auto refusal = found.refusal(); !refusal.empty()) {
                out.stop_at(Outcome::not_loaded, fmt::format("the script extender refuses it: {}", refusal),
                    plain.value_or(damaged_plugin()));
            }
            // Placed after the record's refusal, because stop_at keeps the first: a plugin with
            // both faults is reported with the one the extender meets first.
            if (a_context.loadRefusal) {
                out.stop_at(Outcome::not_loaded, *a_context.loadRefusal, damaged_plugin());
            }
            return out;
        }

        std::string library_advice(REL::database::status_t a_status)
        {
            using REL::database::status_t;
            // version_mismatch does not arrive here, as address_library answers it beforehand with
            // advice of its own. All other failures apart from an unsupported format are treated
            // as a damaged file.
            switch (a_status) {
            case status_t::unsupported_format:
                return "install the current address library";
            default:
                return "the file is damaged: download the address library again";
            }
        }

        Findings bad_library(const std::string& a_box, const std::string& a_advice, const Version& a_version)
        {
            Findings out;
            // The report line shows the first line of the box alone, while the stop below keeps
            // the box whole. If there is no line break, substr takes the full text.
            auto first = a_box.substr(0, a_box.find('\n'));
            // "Bad file: " has its last character worth keeping at index 7, so everything from
            // index 8 goes and "Bad file" remains. If the line holds nothing but these characters,
            // find_last_not_of gives npos, npos + 1 wraps to 0, and the line is emptied.
            first.erase(first.find_last_not_of(" .:") + 1);  // the advice follows a colon of its own
            out.add("address library", Status::problem, fmt::format("{}: {}", first, a_advice));
            out.stop_at(Outcome::box, a_box,
                stops("the address library file is damaged, or is not one Brevanth can read",
                    fmt::format(
                        "Download the address library for exactly game version {} again.", ReleaseText(a_version))));
            return out;
        }

        Findings address_library(const Context& a_context)
        {
            Findings out;
            const auto& version = *a_context.version;
            const bool steam = a_context.steam.value_or(false);
            // The two builds have differently named library files, so a wrong platform here means
            // looking for a file the player does not have.
            const auto store = steam ? REL::Platform::kSteam : REL::Platform::kMicrosoftStore;
            const auto relative = kPluginFolder / REL::database::file_name(version, store);
            const auto path = a_context.game / relative;  // as the plugin names it in its texts
            // The place to read from, found without regard to letter case. path above is kept
            // apart for messages, which have to match the plugin's own wording letter by letter.
            const auto found = a_context.at(relative);
            if (!REL::database::windows_sees(found)) {
                // Where the extender tests for the file first, its refusal has ended the walk.
                const auto advice = library_search(a_context, relative);
                out.add("address library", Status::problem,
                    fmt::format("{} not found: {}", shown(relative),
                        advice.value_or(fmt::format("install the address library for exactly game version {} ({})",
                            version.string(), steam ? "Steam" : "Microsoft Store"))));
                out.stop_at(Outcome::box, REL::database::missing_file_text(utf8(path)),
                    missing_library(stops, version, advice));
                return out;
            }
            // Decoded entries take up to 16 times the file's size.
            const auto file = naming_on_failure(found, [&] { return REL::database::read_library_file(found); });
            // Judging is wrapped separately from reading, because the decoded entries can exhaust
            // memory even where the file itself fitted. With no file an empty result stands in,
            // and the test below returns before it is used.
            auto judged = naming_on_failure(found, [&] {
                return file ? REL::database::judge(file->bytes, &version, utf8(path), steam)
                            : REL::database::judged_t{};
            });
            if (!file) {
                return bad_library(std::string(REL::database::kOpenFailedText),
                    fmt::format("{}: check that it is a readable file, then download it again",
                        REL::database::unreadable_reason(found)),
                    version);
            }
            // Handled before the general failures: the file is intact but belongs to another game
            // version, so the advice is to install a different file and not to download this one
            // again.
            if (judged.status == REL::database::status_t::version_mismatch) {
                out.add("address library", Status::problem,
                    fmt::format("{} is made for game version {}, and this game is {}: install the file made for "
                                "your game version",
                        shown(relative), judged.opened.header.version.string(), version.string()));
                out.stop_at(Outcome::box, judged.failure,
                    stops(fmt::format("the address library installed is made for game version {}, and this game is {}",
                              ReleaseText(judged.opened.header.version), ReleaseText(version)),
                        fmt::format("Install the address library for exactly game version {}.", ReleaseText(version))));
                return out;
            }
            // Any other failure text ends the step without rows, and the steps that need rows are
            // then passed over.
            if (!judged.failure.empty()) {
                return bad_library(judged.failure, library_advice(judged.status), version);
            }
            out.add("address library", Status::ok,
                fmt::format("{}: format {}, version {}, {} entries", a_context.shown_at(relative),
                    REL::database::kFormat, judged.opened.header.version.string(), judged.rows.size()));
            // Moved after the line above has counted the rows; the other way round, the report
            // would count a vector that had already been emptied.
            out.found.rows = std::move(judged.rows);
            out.found.libraryPath = utf8(path);
            return out;
        }

        // As the first resolution judges each: in the table, and in the image where its kind belongs.
        Findings identifiers(const Context& a_context)
        {
            Findings out;
            std::vector<std::uint64_t> missing;
            std::vector<std::string> misplaced;
            // Worded once for both kinds of failure in the loop, since a player can do the same
            // about either: fetch the library again, or wait for a release that knows this game
            // version.
            const auto plain = stops("the address library lacks what Brevanth needs from this game, or is damaged",
                fmt::format("Download the address library for exactly game version {} again; if that does not help, "
                            "Brevanth does not support this game version yet.",
                    ReleaseText(*a_context.version)));
            // The loop goes on past the first failure, so the report lists every identifier that
            // is missing or misplaced, while stop_at keeps the first for the verdict. It follows
            // the order of kResolved, which must stay the order of resolution for the box to be
            // right.
            for (const auto& resolved : RE::Ops::kResolved) {
                const auto* row = REL::database::find(*a_context.rows, resolved.id);
                if (!row) {
                    missing.push_back(resolved.id);
                    // The box names the first to fail in resolution order.
                    out.stop_at(Outcome::box, REL::database::unknown_id_text(resolved.id), plain);
                } else if (!REL::address_fits(*a_context.layout, resolved.kind, row->offset)) {
                    misplaced.push_back(fmt::format("{} at 0x{:X}", resolved.id, row->offset));
                    out.stop_at(Outcome::box,
                        REL::database::damaged_address_text(
                            resolved.id, row->offset, resolved.kind, *a_context.libraryPath),
                        plain);
                }
            }
            const auto count = std::size(RE::Ops::kResolved);
            // The two lists are reported separately, as they point at different causes: a missing
            // identifier may mean an older library, an offset outside its sections a damaged one.
            if (missing.empty()) {
                out.add("identifiers", Status::ok,
                    fmt::format("all {} identifiers the plugin resolves are in the address library", count));
            } else {
                out.add("identifiers", Status::problem,
                    fmt::format("the address library lacks {} of the identifiers the plugin resolves ({}): update "
                                "the address library; if "
                                "none is newer, the plugin does not support this game version yet",
                        missing.size(), fmt::join(missing, ", ")));
            }
            // Speaks of the identifiers that were found. Missing ones have no offset to judge and
            // appear in the line before.
            if (misplaced.empty()) {
                out.add(
                    "offsets", Status::ok, "every offset lies in the game's code (functions) or its sections (data)");
            } else {
                out.add("offsets", Status::problem,
                    fmt::format("{} outside the game's code or sections ({}): the file is damaged: download the "
                                "address library again",
                        misplaced.size() == 1 ? "an offset lies" : fmt::format("{} offsets lie", misplaced.size()),
                        fmt::join(misplaced, ", ")));
            }
            return out;
        }

        // Judged as the start-up judges them in memory.
        Findings call_sites(const Context& a_context)
        {
            Findings out;
            const auto* row = REL::database::find(*a_context.rows, RE::Ops::kMenuModelSetupID);
            if (!row || !REL::address_fits(*a_context.layout, REL::AddressKind::function, row->offset)) {
                return out;  // the identifiers' check has reported it
            }
            std::vector<std::string> failing;
            // Created before the sites are read, so the report lists every site, hookable or not.
            // After the early return above it stays empty instead, and the report shows an empty
            // list.
            auto& sites = out.found.callSites.emplace();
            for (const auto& reading :
                read_sites(std::as_bytes(a_context.image->bytes()), *a_context.layout, row->offset)) {
                const bool hookable = Brevanth::Hookable(reading.judged);
                // For a site outside the code there are no bytes to show, so its bytes field is
                // left empty rather than filled with something never read from the game.
                const bool read = reading.judged.state != Brevanth::SiteState::outside_code;
                auto text =
                    hookable ? std::string() : Brevanth::SiteErrorText(*reading.site, reading.bytes, reading.judged);
                if (!hookable) {
                    // Copied, not moved: the same text is moved into the site's own entry just
                    // below, so this has to come first.
                    failing.push_back(text);
                }
                // The site's name joins the function's identifier with the offset in hexadecimal:
                // offset 26 is written as "+0x1A" after the identifier.
                sites.push_back({ fmt::format("{}+0x{:X}", RE::Ops::kMenuModelSetupID, reading.site->offset),
                    std::string(reading.site->hook), read ? Brevanth::BytesText(reading.bytes) : std::string(),
                    hookable, std::move(text) });
            }
            if (failing.empty()) {
                out.add("call sites", Status::ok,
                    fmt::format(
                        "the three call sites of {} hold calls into the game's code", RE::Ops::kMenuModelSetupID));
                return out;
            }
            // Another mod's jumps are written at run time, not in the file: the box names only the game's code.
            auto box = Brevanth::UnsupportedGameCodeText(*a_context.version, {});
            auto words = box;
            // Puts the box on one line by turning each blank line into a space: "A.\n\nB" becomes
            // "A. B". The search resumes at the space just written, which cannot match again, so
            // the loop ends. The box itself is left unchanged for the verdict.
            for (auto at = words.find("\n\n"); at != std::string::npos; at = words.find("\n\n", at)) {
                words.replace(at, 2, " ");
            }
            out.add("call sites", Status::problem, fmt::format("{} ({})", words, fmt::join(failing, "; ")));
            out.stop_at(Outcome::dormant, std::move(box),
                { "Brevanth will show a message at the next start, then leave the game alone: the game's code is not "
                  "what Brevanth expects.",
                    "Verify the game's files in Steam; if another mod changes the game's code, try the game without "
                    "it." });
            return out;
        }

        // Empty when the reload reads the line.
        std::string ignored_because(const ProfileLine& a_line)
        {
            // A comment line is meant to be skipped, so it is not worth a message.
            if (a_line.name.starts_with(u";")) {
                return {};
            }
            // Worked out first but used in the last line alone: an unknown key in the wrong
            // section is reported for its section, and a repeated unknown key for being repeated.
            const bool known = std::any_of(kSettingKeys.begin(), kSettingKeys.end(),
                [&](const SettingKey& k) { return same_name(a_line.name, k.name); });
            // The tests go from the most basic fault to the most specific, and the first that fits
            // is the reason given. A line without a value is therefore not also blamed for its
            // section.
            if (!a_line.value) {
                return "it is no key=value line";
            }
            if (!same_name(a_line.section, kIniSection)) {
                return a_line.section.empty()
                    ? std::string("it stands before [Settings]")
                    : fmt::format("it is in [{}], not [Settings]", REL::shown_text(utf8_of(a_line.section)));
            }
            // The first occurrence of a key wins, so with "bLogging=1" followed by "bLogging=0" in
            // the same section it is the second line that is named as ignored.
            if (!a_line.seen) {
                return "an earlier [Settings] line or section gives it";
            }
            return known ? std::string{} : std::string("Brevanth reads no such key");
        }

        Findings settings(const Context& a_context)
        {
            Findings out;
            const auto relative = kPluginFolder / (std::string(kIniBaseName) + ".ini");
            SettingsView view;
            std::vector<std::string> ignored;
            std::size_t moreIgnored = 0;
            const auto path = a_context.at(relative);
            const auto file =
                naming_on_failure(path, [&] { return REL::database::read_regular_file(path, kLargestSettings); });
            // The file exists but is larger than kLargestSettings. The step returns without a
            // settings fact, so the report shows no values rather than defaults that may not hold.
            if (file && !file->whole) {
                out.add("settings", Status::problem,
                    fmt::format("{}: what Brevanth makes of it is not known; write it anew with its five switches",
                        REL::database::too_large_text(
                            shown(relative), file->size, kLargestSettings, "a settings file")));
                return out;
            }
            if (file) {
                view.exists = true;
                const auto& bytes = file->bytes;
                const auto text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                // The callback is called for the lines of the file while they are read, and
                // collects those the reload passes over. Both the reading and the messages can
                // need memory, so the call is wrapped like the reading of the file.
                view.profile = naming_on_failure(path, [&] {
                    return Profile::read(text, [&](const ProfileLine& a_line) {
                        const auto why = ignored_because(a_line);
                        if (why.empty()) {
                            return;
                        }
                        // The limit keeps a wrong file, such as a long text saved under this name,
                        // from flooding the report. With 25 ignored lines, 20 are named and the
                        // last line says "5 more lines are ignored".
                        if (ignored.size() == kShownIgnoredLines) {
                            ++moreIgnored;
                            return;
                        }
                        ignored.push_back(fmt::format(
                            "line {}: {} is ignored: {}", a_line.line, REL::shown_text(utf8_of(a_line.name)), why));
                    });
                });
            }
            // Called with or without a file: for an empty view the result is the set of values
            // that hold when the player has no settings file.
            const Settings next = ReadSettings(view);

            std::vector<std::string> values;
            auto& switches = out.found.settings.emplace();
            // kSettingKeys pairs each name with a pointer to its member in Settings, so a key
            // added to that table appears in the values and the notes below without further change
            // here.
            for (const auto& key : kSettingKeys) {
                switches.push_back({ std::string(key.name), next.*key.setting });
                values.push_back(fmt::format("{}={}", key.name, next.*key.setting));
            }
            if (!view.exists) {
                // Also looks for the name with ".txt" behind it, which an editor may add while
                // Windows hides the extension. The player then sees a file that seems to be named
                // correctly.
                const auto advice = search_advice(a_context, relative, { std::string(kIniBaseName) + ".ini.txt" });
                out.add("settings", Status::note,
                    fmt::format("{} not found: the defaults hold and logging is off ({}){}", shown(relative),
                        fmt::join(values, " "), advice ? "; " + *advice : std::string()));
                // A missing file alone is no concern, since the defaults are a valid choice.
                // Settings written into a file that is not read are one, because the player
                // expects them to work.
                if (advice) {
                    out.concern_at(starts_but(
                        fmt::format("it will not read your settings: {}.ini is not where Brevanth looks for it ({})",
                            kIniBaseName, a_context.shown_at(kPluginFolder)),
                        sentence(*advice)));
                }
                return out;
            }
            out.add("settings", Status::ok,
                fmt::format("{} at the next load: {}", a_context.shown_at(relative), fmt::join(values, " ")));

            for (const auto& key : kSettingKeys) {
                // A missing key keeps its default quietly; bLogging off surprises, so it is named.
                // The reload's own reading, so the answer cannot differ.
                const auto text = view.profile.string(kIniSection, key.name);
                // Covers both a key that is absent and one with nothing after the equals sign.
                // bLogging gets a note in either case, other keys just when the key is there
                // without a value.
                if (text.empty()) {
                    if (key.setting == &Settings::bLogging) {
                        out.add("settings", Status::note, "bLogging has no value in [Settings]: logging is off");
                    } else if (view.profile.has(kIniSection, key.name)) {
                        out.add("settings", Status::note,
                            fmt::format(
                                "{} has no value in [Settings]: it keeps its default, {}", key.name, key.byDefault));
                    }
                } else if (text != "0" && text != "1") {
                    // As written: the line the player edits.
                    out.add("settings", Status::note,
                        fmt::format("{}={} reads as 0: only 1 turns a switch on", key.name,
                            REL::shown_text(utf8_of(view.profile.written(kIniSection, key.name).value_or(u"")))));
                }
            }
            for (auto& line : ignored) {
                out.add("settings", Status::note, std::move(line));
            }
            if (moreIgnored > 0) {
                out.add("settings", Status::note, fmt::format("{} more lines are ignored", moreIgnored));
            }
            // A valid setting that turns off everything the plugin does, so it is pointed out; it
            // is no problem and changes neither the verdict nor the concern.
            if (next.bDynamicallySwitchMenuModel == 0) {
                out.add("settings", Status::note,
                    "bDynamicallySwitchMenuModel is 0: Brevanth will do nothing, every container menu shows the "
                    "player");
            }
            return out;
        }

        // Named after the installed record, else the built-in name.
        Findings log(const Context& a_context)
        {
            Findings out;
            // The step has no needs and also runs after a stop, so the record may be missing and
            // is tested here.
            const std::string file =
                fmt::format("{}.log", a_context.record ? record_name(*a_context.record) : std::string(kDisplayName));
            if (a_context.logFolder) {
                const auto path = find_path(*a_context.logFolder, file);
                // Stored in the facts first and then quoted from there, so the path in the line
                // and the one in the report cannot differ.
                const auto& shown = out.found.log = utf8(path);
                if (is_file(path)) {
                    // The file's path is handed on just when the file exists; a reader of the
                    // report may take its presence to mean that there is a log to open.
                    out.found.logFile = path;
                    out.add("log", Status::ok,
                        fmt::format("written to {}, emptied at every start that loads Brevanth; it is there", *shown));
                } else {
                    out.add("log", Status::ok,
                        fmt::format(
                            "written to {}, emptied at every start that loads Brevanth; there is none yet", *shown));
                }
                return out;
            }
            // The addition binds tighter than the assignment, so the remark in brackets becomes
            // part of the stored log text. Without a log folder that text is a description for
            // people and not a path to open; logFile stays empty.
            const auto& shown = out.found.log = utf8((fs::path("Documents") / kLogFolder / file).make_preferred()) +
                " (in the Windows user's Documents folder; under Proton, that of the game's prefix)";
            out.add(
                "log", Status::ok, fmt::format("written to {}, emptied at every start that loads Brevanth", *shown));
            return out;
        }

        // A step whose input was not found is passed over.
        enum class Needs
        {
            nothing,
            version,
            record,  // and the version
            rows,    // the accepted address library's rows, and the version
        };

        bool has(const Context& a_context, Needs a_needs)
        {
            // The one guard for the plain dereferences in the steps: a step that starts to read
            // another optional fact has to declare a matching need in its table entry.
            switch (a_needs) {
            case Needs::nothing:
                return true;
            case Needs::version:
                return a_context.version.has_value();
            case Needs::record:
                return a_context.version && a_context.record;
            case Needs::rows:
                return a_context.version && a_context.rows;
            }
            // Reached by no listed value; it answers for a value outside the enumeration by
            // passing the step over.
            return false;
        }

        // afterStop: still tells a player something after the first stop (what the extender will say
        // of Brevanth's record and game versions, the settings, the log).
        struct Step
        {
            // A plain function pointer, which keeps the tables constexpr. A step takes the Context
            // as const and can hand something on just through the Findings it returns.
            Findings (*find)(const Context&);
            bool afterStop;
            Needs needs{ Needs::nothing };
        };

        // In the order the extender meets them.
        constexpr Step kExtenderSteps[] = { { game, false }, { platform, false, Needs::version },
            { folder_name, false }, { extender, false, Needs::version }, { folders, false }, { plugin, true },
            { game_support, true, Needs::version }, { record_checks, true, Needs::record } };

        // Stages with no steps act on the running game alone.
        std::span<const Step> steps_of(Brevanth::StartUpStage a_stage)
        {
            // The arrays are static because the returned span merely points at them and has to
            // stay valid after the call.
            static constexpr Step kIdentifiers[] = { { address_library, false, Needs::version },
                { identifiers, false, Needs::rows } };
            static constexpr Step kSettings[] = { { settings, true } };
            static constexpr Step kCallSites[] = { { call_sites, false, Needs::rows } };
            using Stage = Brevanth::StartUpStage;
            // Written without a default, so that a compiler can warn when a new stage is added and
            // nobody has decided whether it has anything to check in the files.
            switch (a_stage) {
            case Stage::identifiers:
                return kIdentifiers;
            case Stage::settings:
                return kSettings;
            case Stage::call_sites:
                return kCallSites;
            // For these the span is empty, and steps() adds nothing.
            case Stage::static_forms:
            case Stage::load_game_sink:
            case Stage::trampoline:
            case Stage::hooks:
                return {};
            }
            return {};
        }

        std::vector<Step> steps()
        {
            std::vector<Step> out(std::begin(kExtenderSteps), std::end(kExtenderSteps));
            // The order is taken from the plugin's own list of stages, so the checks follow the
            // real start-up if that list is rearranged. The rows come from address_library, so the
            // stage for identifiers has to stay ahead of the one for call sites.
            for (const auto stage : Brevanth::kStartUp) {
                const auto more = steps_of(stage);
                out.insert(out.end(), more.begin(), more.end());
            }
            // Comes last and runs after a stop as well: where the log lies is useful above all
            // when something went wrong.
            out.push_back({ log, true });
            return out;
        }

        std::string status_word(Status a_status)
        {
            switch (a_status) {
            case Status::ok:
                return "ok";
            case Status::note:
                return "note";
            case Status::problem:
                // In capitals to stand out in the text report. render_json compares with this very
                // word to write it in lower case, so the two must be changed together.
                return "PROBLEM";
            }
            return {};
        }
    }

    // The first stop decides the verdict, unless a later decisive one (game support) outranks it.
    Report inspect(const Inputs& a_inputs)
    {
        Context context;
        context.game = a_inputs.game;
        context.logFolder = a_inputs.logFolder;
        context.codePage = a_inputs.codePage;
        Report report;
        std::optional<Verdict> verdict;
        bool decided = false;
        std::optional<Plain> concern;
        for (const auto& step : steps()) {
            // Example: with no plugin DLL, the plugin step stops. game_support still runs, on the
            // built-in record; record_checks is passed over for want of a record, the address
            // library and the call sites because they are not marked afterStop; the settings and
            // the log are still reported.
            if ((verdict && !step.afterStop) || !has(context, step.needs)) {
                continue;
            }
            auto found = step.find(context);
            report.lines.insert(report.lines.end(), std::make_move_iterator(found.lines.begin()),
                std::make_move_iterator(found.lines.end()));
            // A decisive stop replaces an ordinary one once. If the extender step stopped first
            // and game_support then finds the version unsupported, the second becomes the verdict;
            // after that decided is true and nothing replaces it.
            if (found.stop && (!verdict || (found.decisive && !decided))) {
                verdict = std::move(found.stop);
                decided = found.decisive;
            }
            // The first concern of the walk is kept even if a later step stops the start, and it
            // is handed over beside the verdict.
            if (!concern) {
                concern = std::move(found.concern);
            }
            // Merged after the step has returned, so a step sees the facts of those before it and
            // never its own.
            context.take(std::move(found.found));
            // The first step, game, is the one that fills image, so this can be true after that
            // step alone. The report then holds its lines and verdict, and the fields filled below
            // stay empty.
            if (!context.image) {
                report.gameFolder = false;
                break;  // not a game folder
            }
        }
        report.game = a_inputs.game;
        // Steps that were passed over leave their facts empty; the report gets empty lists and
        // texts in their place, so its readers need not tell "not checked" from "nothing found".
        // support alone stays optional.
        report.settings = context.settings.value_or(std::vector<Setting>{});
        report.log = context.log.value_or(std::string{});
        report.logFile = context.logFile;
        report.callSites = context.callSites.value_or(std::vector<CallSite>{});
        report.support = context.support;
        // No stop in any step that ran means that the plugin starts. This verdict carries no
        // texts, so whoever shows it has to look at the outcome first.
        report.verdict = verdict.value_or(Verdict{ Outcome::starts, {}, {} });
        report.concern = std::move(concern);
        return report;
    }

    namespace
    {
        nlohmann::ordered_json call_sites_json(const std::vector<CallSite>& a_sites)
        {
            // Made an array explicitly: a default JSON value is null, and a report without sites
            // would then give null instead of an empty list.
            nlohmann::ordered_json sites = nlohmann::ordered_json::array();
            for (const auto& site : a_sites) {
                sites.push_back({ { "site", site.site }, { "hook", site.hook }, { "bytes", site.bytes },
                    { "hookable", site.hookable }, { "text", site.text } });
            }
            return sites;
        }
    }

    std::string verdict_line(const Verdict& a_verdict)
    {
        // The text is used for three of the outcomes; for starts it is empty and the sentence
        // stands alone. Both the text report and the JSON take their wording from here.
        switch (a_verdict.outcome) {
        case Outcome::starts:
            return "Brevanth will start";
        case Outcome::box:
            return fmt::format("the game will stop with the box: {}", a_verdict.text);
        case Outcome::not_loaded:
            return fmt::format("Brevanth will not load: {}", a_verdict.text);
        case Outcome::dormant:
            return fmt::format("Brevanth will leave the game alone after the box: {}", a_verdict.text);
        }
        return {};
    }

    std::string render_text(const Report& a_report)
    {
        std::string out;
        for (const auto& line : first_lines(a_report)) {
            out += REL::shown_text(line, std::string::npos) + "\n";
        }
        // Outside a game folder the first lines already say all there is, so the list of checks
        // and the verdict are left out.
        if (!a_report.gameFolder) {
            return out;
        }
        out += "\n";
        // The status is padded to 8 columns so that the checks line up: "ok" is followed by 6
        // spaces and "PROBLEM", the longest word, by 1.
        for (const auto& line : a_report.lines) {
            // A path may hold control characters.
            out += fmt::format(
                "{:<8}{}: {}\n", status_word(line.status), line.check, REL::shown_text(line.text, std::string::npos));
        }
        // When the plugin starts, the first lines have said so; the verdict line is not repeated
        // below the checks, and just the account of the last start may follow.
        if (a_report.verdict.outcome == Outcome::starts) {
            out += a_report.lastStart ? "\n" + last_start_text(*a_report.lastStart) : std::string();
            return out;
        }
        // The verdict may quote a file's text (a version string in a box): each line escaped.
        const auto verdict = verdict_line(a_report.verdict);
        // Splits at line breaks so that escaping does not touch the breaks themselves. For "a\nb",
        // of size 3, the first round ends at 1 and the next starts at 2, finds no break and ends
        // at 3; start is then 4 and the loop stops. A break at the very end gives one more, empty
        // line.
        for (std::size_t start = 0; start <= verdict.size();) {
            const auto end = std::min(verdict.find('\n', start), verdict.size());
            out += REL::shown_text(std::string_view(verdict).substr(start, end - start), std::string::npos) + "\n";
            start = end + 1;
        }
        if (a_report.lastStart) {
            out += "\n" + last_start_text(*a_report.lastStart);
        }
        return out;
    }

    std::string render_json(const Report& a_report)
    {
        // The checks are built as a list of objects in report order. The status is written in
        // lower case throughout, which is why the word for a problem is replaced.
        nlohmann::ordered_json checks = nlohmann::ordered_json::array();
        for (const auto& line : a_report.lines) {
            checks.push_back({ { "check", line.check },
                { "status", status_word(line.status) == "PROBLEM" ? "problem" : status_word(line.status) },
                { "text", line.text } });
        }
        // Made an object explicitly, so that a report without settings gives an empty object and
        // not null. The keys keep the order of the report.
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& setting : a_report.settings) {
            settings[setting.key] = setting.value;
        }
        // Decides two fields together: "starts" is true for one outcome, and "box" holds text for
        // the two that show a message. For not_loaded "starts" is false and "box" is null, as the
        // game runs without the plugin and shows nothing from it.
        const auto outcome = a_report.verdict.outcome;
        // null marks what is not known: "gameSupported" is null when that step was passed over,
        // which differs from false. The ordered type writes the fields in the order given here.
        nlohmann::ordered_json out = {
            { "gameDir", utf8(a_report.game) },
            { "checks", checks },
            { "settings", settings },
            { "log", a_report.log },
            { "starts", outcome == Outcome::starts },
            { "box",
                outcome == Outcome::box || outcome == Outcome::dormant ? nlohmann::ordered_json(a_report.verdict.text)
                                                                       : nlohmann::ordered_json(nullptr) },
            { "callSites", call_sites_json(a_report.callSites) },
            { "gameSupported",
                a_report.support ? nlohmann::ordered_json(a_report.support->supported)
                                 : nlohmann::ordered_json(nullptr) },
            { "verdict", verdict_line(a_report.verdict) },
            { "summary", first_lines(a_report) },
            { "lastStart",
                a_report.lastStart ? last_start_json(*a_report.lastStart) : nlohmann::ordered_json(nullptr) },
        };
        return json_text(out);
    }

    // Problem lines and concerns do not count, just the outcome: a second copy of the DLL still
    // gives 0, while a folder without the game gives 1, because the game step sets a stop there
    // too.
    int exit_status(const Report& a_report) noexcept { return a_report.verdict.outcome == Outcome::starts ? 0 : 1; }
}
