#include "Check.h"

#include "ExtenderRules.h"
#include "GameFolder.h"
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
#include <span>
#include <system_error>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        namespace fs = std::filesystem;
        using REL::Version;

        constexpr std::string_view kGameFile = "Starfield.exe";
        constexpr std::string_view kSteamMarker = "steam_api64.dll";
        constexpr std::string_view kExtenderLoader = "sfse_loader.exe";
        constexpr std::string_view kPluginFile = "Brevanth.dll";
        constexpr std::string_view kRecordExport = SFSE::kVersionDataExport;
        constexpr std::string_view kLoadExport = "SFSEPlugin_Load";
        constexpr std::uint16_t kMachineAmd64 = 0x8664;
        constexpr std::uint16_t kOptionalHeaderSize = 0xF0;  // an x64 image's, with its 16 data directories
        const fs::path kPluginFolder = fs::path("Data") / "SFSE" / "Plugins";
        const fs::path kLogFolder = fs::path("My Games") / "Starfield" / "SFSE" / "Logs";

        bool is_file(const fs::path& a_path)
        {
            std::error_code error;
            return fs::is_regular_file(a_path, error);
        }

        // Paths in the game folder with the system's separators: backslashes on Windows, slashes elsewhere.
        std::string shown(const fs::path& a_relative) { return utf8(fs::path(a_relative).make_preferred()); }

        std::string versions_text(const SFSE::PluginVersionData& a_record)
        {
            std::vector<std::string> names;
            for (const auto packed : a_record.compatibleRuntimes) {
                if (packed == 0) {
                    break;
                }
                names.push_back(Version::unpack(packed).string());
            }
            return names.empty() ? std::string("no game version") : fmt::format("{}", fmt::join(names, " and "));
        }

        std::string record_version_text(std::uint32_t a_packed)
        {
            const auto version = Version::unpack(a_packed);
            return fmt::format("{}.{}.{}", version.major(), version.minor(), version.patch());
        }

        // The settings file as the plugin's reload sees it, through the profile rules.
        struct SettingsView
        {
            bool exists{ false };
            Profile profile;

            [[nodiscard]] bool Exists() const { return exists; }
            [[nodiscard]] std::string String(std::string_view a_section, std::string_view a_key) const
            {
                return profile.string(a_section, a_key);
            }
        };

        // How many ignored lines the settings check names one by one; the rest are counted.
        constexpr std::size_t kShownIgnoredLines = 20;

        // What a step hands back: its lines, and the stop it meets, if any.
        struct Findings
        {
            std::vector<Line> lines;
            std::optional<Verdict> stop;

            void add(std::string a_check, Status a_status, std::string a_text)
            {
                lines.push_back({ std::move(a_check), a_status, std::move(a_text) });
            }

            // A step meets at most one stop: the first in its own order.
            void stop_at(Outcome a_outcome, std::string a_text)
            {
                if (!stop) {
                    stop = Verdict{ a_outcome, std::move(a_text) };
                }
            }
        };

        // Whose record the later steps judge: the installed DLL's, or the one this tool was built
        // with when no readable one is installed.
        enum class RecordSource
        {
            built_in,
            installed
        };

        // What the steps found so far, each field written by the step named beside it.
        struct Context
        {
            fs::path game;
            std::optional<fs::path> logFolder;

            // game
            std::optional<Version> version;   // the running game's, when its file tells it
            std::vector<std::uint8_t> image;  // Starfield.exe's bytes
            REL::ImageLayout layout;          // their headers, laid out in the file as in the loaded image
            // platform
            bool steam{ false };
            // plugin
            SFSE::PluginVersionData record{ MakeVersionRecord() };
            RecordSource recordSource{ RecordSource::built_in };
            std::optional<std::string> loadDamage;  // why the extender cannot load a DLL whose record it accepts
            // record
            std::optional<fs::path> extenderMissing;  // the address-library file the extender refused Brevanth for
            // address library: the rows and the path the plugin opens, once the file is accepted
            std::optional<std::vector<REL::database::entry_t>> rows;
            std::string libraryPath;

            Report report;  // what the steps report beside their lines: support, call sites, settings, log

            // A file of the game folder found as Windows finds it, without regard to letter case.
            [[nodiscard]] fs::path at(const fs::path& a_relative) const { return find_path(game, a_relative); }
        };

        Findings game(Context& a_context)
        {
            Findings out;
            auto bytes = REL::database::read_regular_file(a_context.at(kGameFile));
            if (!bytes) {
                out.add("game", Status::problem,
                    fmt::format("{} not found in {}: run brevanth-check in the game folder, or give that folder "
                                "(or any file in it)",
                        kGameFile, utf8(a_context.game)));
                out.stop_at(Outcome::not_loaded, fmt::format("there is no {} in {}", kGameFile, utf8(a_context.game)));
                return out;
            }
            a_context.image = std::move(*bytes);
            const auto file = PEFile::parse(a_context.image);
            a_context.layout = REL::detail::read_layout(std::as_bytes(std::span(a_context.image)));
            const auto text = file ? file->product_version() : std::nullopt;
            if (!text) {
                out.add("game", Status::problem,
                    fmt::format("{} has no readable product version in its version resource: verify the game's files",
                        kGameFile));
                out.stop_at(Outcome::box, REL::detail::no_version_resource_text(utf8(a_context.game / kGameFile)));
                return out;
            }
            const auto parsed = REL::detail::parse_product_version(std::wstring(text->begin(), text->end()));
            if (!parsed.error.empty()) {
                out.add("game", Status::problem,
                    fmt::format("{}: its product version is refused ({}): verify the game's files", kGameFile,
                        REL::shown_text(parsed.error)));
                out.stop_at(Outcome::box, REL::detail::bad_product_version_text(parsed.error));
                return out;
            }
            out.add("game", Status::ok, fmt::format("{} {}", kGameFile, parsed.version.string()));
            a_context.version = parsed.version;
            return out;
        }

        Findings platform(Context& a_context)
        {
            Findings out;
            if (!a_context.version) {
                return out;
            }
            if (is_file(a_context.at(kSteamMarker))) {
                out.add("platform", Status::ok, fmt::format("Steam ({} found)", kSteamMarker));
                a_context.steam = true;
                return out;
            }
            out.add("platform", Status::problem,
                fmt::format("no {}: on Steam a game file is missing, so verify the game's files in Steam; without "
                            "it this is the Microsoft "
                            "Store build, where the script extender does not start",
                    kSteamMarker));
            out.stop_at(Outcome::not_loaded, "the script extender does not start on the Microsoft Store build");
            return out;
        }

        // The script extender's DLL for a game version: "sfse_1_14_70.dll".
        std::string extender_file(const Version& a_version)
        {
            return fmt::format("sfse_{}_{}_{}.dll", a_version.major(), a_version.minor(), a_version.patch());
        }

        Findings extender(Context& a_context)
        {
            Findings out;
            if (!a_context.version) {
                return out;
            }
            const auto library = extender_file(*a_context.version);
            std::vector<std::string> missing;
            for (const std::string_view file : { kExtenderLoader, std::string_view(library) }) {
                if (!is_file(a_context.at(file))) {
                    missing.emplace_back(file);
                }
            }
            if (missing.empty()) {
                out.add("script extender", Status::ok, fmt::format("{} and {} found", kExtenderLoader, library));
                return out;
            }
            out.add("script extender", Status::problem,
                fmt::format("{} not found: install the script extender for game version {} and start the game with {}",
                    fmt::join(missing, " and "), a_context.version->string(), kExtenderLoader));
            out.stop_at(Outcome::not_loaded, "the script extender for this game version is not installed");
            return out;
        }

        // Where a zip unpacked one level off puts the plugin, and how to put it right.
        std::string misplaced(const Context& a_context)
        {
            const struct
            {
                fs::path folder;
                std::string_view how;
            } places[] = {
                { fs::path("Data") / kPluginFolder,
                    "the zip was unpacked into the Data folder instead of the game folder: move the inner Data "
                    "folder's SFSE folder up into the game's own Data folder" },
                { kPluginFolder / kPluginFolder,
                    "the zip was unpacked into the plugin folder instead of the game folder: move its Brevanth.dll "
                    "and "
                    "Brevanth.ini up into the outer Plugins folder" },
            };
            for (const auto& place : places) {
                if (is_file(a_context.at(place.folder / kPluginFile))) {
                    return fmt::format("; it lies in {} instead, where the script extender does not look: {}",
                        shown(place.folder), place.how);
                }
            }
            return {};
        }

        // Another DLL of the plugin folder that is Brevanth too (a copy the file manager made, say):
        // the script extender loads every DLL there, so both would run.
        void copies(const fs::path& a_plugin, const std::string& a_name, Findings& a_out)
        {
            std::error_code error;
            fs::directory_iterator it(a_plugin.parent_path(), error);
            for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
                const auto& other = it->path();
                const auto stem = utf8(other.stem());
                const auto named = [&](std::string_view a_text, std::string_view a_prefix) {
                    return a_text.size() >= a_prefix.size() &&
                        std::equal(a_prefix.begin(), a_prefix.end(), a_text.begin(),
                            [](char a, char b) { return std::tolower(a) == std::tolower(b); });
                };
                if (other.filename() == a_plugin.filename() || !named(utf8(other.extension()), ".dll") ||
                    utf8(other.extension()).size() != 4) {
                    continue;
                }
                bool same = named(stem, "Brevanth");
                if (!same) {
                    const auto bytes = REL::database::read_regular_file(other);
                    const auto file = bytes ? PEFile::parse(*bytes) : std::nullopt;
                    const auto exported =
                        file ? file->exported(kRecordExport, sizeof(SFSE::PluginVersionData)) : std::nullopt;
                    SFSE::PluginVersionData record{};
                    if (exported) {
                        std::memcpy(&record, exported->data(), sizeof(record));
                        same = record_name(record) == a_name;
                    }
                }
                if (same) {
                    a_out.add("plugin", Status::problem,
                        fmt::format("{} is another copy of Brevanth: the script extender loads every DLL in {}, so "
                                    "both would run: delete {}",
                            shown(kPluginFolder / other.filename()), shown(kPluginFolder), utf8(other.filename())));
                }
            }
        }

        // The installed DLL's record. When none is readable the context keeps the built-in record,
        // which the later steps judge in its stead (game support, the log's name).
        Findings plugin(Context& a_context)
        {
            Findings out;
            const auto path = kPluginFolder / kPluginFile;
            const auto bytes = REL::database::read_regular_file(a_context.at(path));
            if (!bytes) {
                out.add("plugin", Status::problem,
                    fmt::format("{} not found: unpack {} into the game folder{}", shown(path), kReleaseZip,
                        misplaced(a_context)));
                out.stop_at(Outcome::not_loaded, fmt::format("{} is not installed", shown(path)));
                return out;
            }
            const auto file = PEFile::parse(*bytes);
            // The system maps no x64 image with a shorter optional header: the extender cannot
            // even read the record.
            if (file && file->optional_header_size() < kOptionalHeaderSize) {
                out.add("plugin", Status::problem,
                    fmt::format("{} cannot be loaded: its optional header is 0x{:X} bytes, not 0x{:X} (not the "
                                "plugin, or damaged): unpack {} again",
                        shown(path), file->optional_header_size(), kOptionalHeaderSize, kReleaseZip));
                out.stop_at(Outcome::not_loaded,
                    fmt::format("the script extender cannot load {}: the system refuses the image", shown(path)));
                return out;
            }
            const auto exported = file ? file->exported(kRecordExport, sizeof(SFSE::PluginVersionData)) : std::nullopt;
            if (!exported) {
                out.add("plugin", Status::problem,
                    fmt::format("{} has no readable {} record (not the plugin, or damaged): unpack {} again",
                        shown(path), kRecordExport, kReleaseZip));
                out.stop_at(
                    Outcome::not_loaded, fmt::format("the script extender cannot read the record of {}", shown(path)));
                return out;
            }
            auto& record = a_context.record;
            std::memcpy(&record, exported->data(), sizeof(record));
            a_context.recordSource = RecordSource::installed;
            // The extender refuses an image of another machine as it reads the record; it looks
            // for the load entry only after its checks of the record, which decide first
            // (record_checks).
            std::string damage;
            if (file->machine() != kMachineAmd64) {
                damage = fmt::format("is built for machine 0x{:X}, not x64 (0x{:X})", file->machine(), kMachineAmd64);
                out.stop_at(
                    Outcome::not_loaded, fmt::format("the script extender cannot load {}: it {}", shown(path), damage));
            } else if (!file->loader_finds(kLoadExport)) {
                damage = fmt::format("exports no {}", kLoadExport);
                a_context.loadDamage = fmt::format("the script extender cannot load {}: it {}", shown(path), damage);
            }
            if (damage.empty()) {
                out.add("plugin", Status::ok,
                    fmt::format("{}: {} {}", shown(path), REL::shown_text(record_name(record)),
                        record_version_text(record.pluginVersion)));
            } else {
                out.add("plugin", Status::problem,
                    fmt::format(
                        "{} {} (not the plugin, or damaged): unpack {} again", shown(path), damage, kReleaseZip));
            }
            copies(a_context.at(path), record_name(record), out);
            return out;
        }

        // Said first in plain words: no file the player can install changes it.
        Findings game_support(Context& a_context)
        {
            Findings out;
            if (!a_context.version) {
                return out;
            }
            auto& support = a_context.report.support;
            support = judge_game_support(a_context.game, *a_context.version, a_context.record);
            if (!support->supported) {
                out.add("game support", Status::problem, support->text);
                out.stop_at(Outcome::not_loaded, support->verdict);
            }
            return out;
        }

        // The script extender's checks of the installed record, in its order: the first that fails
        // is the refusal it lists the plugin with, and the plugin is not loaded.
        Findings record_checks(Context& a_context)
        {
            Findings out;
            if (!a_context.version || a_context.recordSource != RecordSource::installed) {
                return out;
            }
            const auto& version = *a_context.version;
            const auto& record = a_context.record;
            const auto libraryFile = kPluginFolder / address_library_file_name(version);
            const auto found = judge_record(
                record, version, REL::database::windows_sees(a_context.at(libraryFile)), newer_record_rules(version));
            const auto refused = [&](std::string a_check, std::string_view a_refusal, const std::string& a_detail) {
                out.add(std::move(a_check), Status::problem,
                    fmt::format("the script extender will not load Brevanth: {}: {}", a_refusal, a_detail));
            };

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
            if (found.independent) {
                out.add("independence", Status::ok,
                    fmt::format("{}: independent of the game version, so the script extender does not consult its "
                                "list of game versions",
                        flags));
            } else {
                out.add("independence", Status::note,
                    fmt::format("{}: not independent of the game version, so the script extender loads it only on "
                                "a game version it lists",
                        flags));
            }

            if (found.libraryMissing) {
                refused("address library", kAddressLibraryMissing,
                    fmt::format("it looks for {} (the Steam build's name, on any platform) before it loads "
                                "Brevanth, and finds none: install the "
                                "address library for exactly game version {}",
                        shown(libraryFile), version.string()));
                a_context.extenderMissing = libraryFile;
            }

            if (found.listsRunning) {
                out.add("game version", Status::ok, fmt::format("Brevanth's record lists {}", version.string()));
            } else if (found.independent) {
                out.add("game version", Status::note,
                    fmt::format("Brevanth {} lists {}, not {}: the script extender does not consult the list of an "
                                "independent plugin",
                        record_version_text(record.pluginVersion), versions_text(record), version.string()));
            } else {
                refused("game version", kIncompatibleRuntime,
                    fmt::format("Brevanth {} is made for {}, not {}: use a Brevanth release made for this game version",
                        record_version_text(record.pluginVersion), versions_text(record), version.string()));
            }

            // The installed extender's version is named only as its file's version resource gives it.
            const auto library = extender_file(version);
            const auto bytes = REL::database::read_regular_file(a_context.at(library));
            const auto file = bytes ? PEFile::parse(*bytes) : std::nullopt;
            const auto read = file ? file->product_version() : std::nullopt;
            const auto installed = read
                ? fmt::format("the installed {} says it is {}", library, utf8(fs::path(*read)))
                : fmt::format(
                      "the installed one's version is not known ({} has no readable version resource)", library);
            const auto asked = Version::unpack(record.hostVersion).string();
            const auto made = Version::unpack(kExtenderVersion).string();
            if (found.needsNewerExtender) {
                refused("script extender version", kNeedsNewerExtender,
                    fmt::format("Brevanth asks for script extender {}, newer than {}, the release for the game "
                                "versions it supports ({}): update the "
                                "script extender",
                        asked, made, installed));
            } else {
                out.add("script extender version", Status::ok,
                    fmt::format("Brevanth asks for script extender {}, which {} (the release for the game versions "
                                "it supports) satisfies; {}",
                        asked, made, installed));
            }

            if (const auto refusal = found.refusal(); !refusal.empty()) {
                out.stop_at(Outcome::not_loaded, fmt::format("the script extender refuses it: {}", refusal));
            }
            if (a_context.loadDamage) {
                out.stop_at(Outcome::not_loaded, *a_context.loadDamage);
            }
            return out;
        }

        std::string library_advice(REL::database::status_t a_status)
        {
            using REL::database::status_t;
            switch (a_status) {
            case status_t::unsupported_format:
                return "install the current address library";
            default:
                return "the file is damaged: download the address library again";
            }
        }

        Findings bad_library(const std::string& a_box, const std::string& a_advice)
        {
            Findings out;
            auto first = a_box.substr(0, a_box.find('\n'));
            first.erase(first.find_last_not_of(" .:") + 1);  // the advice follows after a colon of its own
            out.add("address library", Status::problem, fmt::format("{}: {}", first, a_advice));
            out.stop_at(Outcome::box, a_box);
            return out;
        }

        Findings address_library(Context& a_context)
        {
            Findings out;
            if (!a_context.version) {
                return out;
            }
            const auto& version = *a_context.version;
            const auto store = a_context.steam ? REL::Platform::kSteam : REL::Platform::kMicrosoftStore;
            const auto relative = kPluginFolder / REL::database::file_name(version, store);
            const auto path = a_context.game / relative;  // the name the plugin opens, for its texts
            const auto found = a_context.at(relative);
            if (!REL::database::windows_sees(found)) {
                if (relative == a_context.extenderMissing) {
                    return out;  // the script extender's own test already refused Brevanth for it
                }
                // Met where the script extender does not test for the file first.
                out.add("address library", Status::problem,
                    fmt::format("{} not found: install the address library for exactly game version {} ({})",
                        shown(relative), version.string(), a_context.steam ? "Steam" : "Microsoft Store"));
                out.stop_at(Outcome::box, REL::database::missing_file_text(utf8(path)));
                return out;
            }
            const auto file = REL::database::read_library_file(found);
            if (!file) {
                return bad_library(std::string(REL::database::kOpenFailedText),
                    fmt::format("{}: check that it is a readable file, then download it again",
                        REL::database::unreadable_reason(found)));
            }
            auto judged = REL::database::judge(file->bytes, &version, utf8(path), a_context.steam);
            if (judged.status == REL::database::status_t::version_mismatch) {
                out.add("address library", Status::problem,
                    fmt::format("{} is made for game version {}, and this game is {}: install the file made for "
                                "your game version",
                        shown(relative), judged.opened.header.version.string(), version.string()));
                out.stop_at(Outcome::box, judged.failure);
                return out;
            }
            if (!judged.failure.empty()) {
                return bad_library(judged.failure, library_advice(judged.status));
            }
            out.add("address library", Status::ok,
                fmt::format("{}: format {}, version {}, {} entries", shown(relative), REL::database::kFormat,
                    judged.opened.header.version.string(), judged.rows.size()));
            a_context.rows = std::move(judged.rows);
            a_context.libraryPath = utf8(path);
            return out;
        }

        // Each identifier as its first resolution judges it: in the table, and its offset where
        // its kind of address belongs in the game image. The first to fail, in the order of
        // the list, names the box.
        Findings identifiers(Context& a_context)
        {
            Findings out;
            if (!a_context.rows) {
                return out;
            }
            std::vector<std::uint64_t> missing;
            std::vector<std::string> misplaced;
            for (const auto& resolved : RE::Ops::kResolved) {
                const auto* row = REL::database::find(*a_context.rows, resolved.id);
                if (!row) {
                    missing.push_back(resolved.id);
                    // With several failing, the plugin's box names whichever it resolves first.
                    out.stop_at(Outcome::box, REL::database::unknown_id_text(resolved.id));
                } else if (!REL::address_fits(a_context.layout, resolved.kind, row->offset)) {
                    misplaced.push_back(fmt::format("{} at 0x{:X}", resolved.id, row->offset));
                    out.stop_at(Outcome::box,
                        REL::database::damaged_address_text(
                            resolved.id, row->offset, resolved.kind, a_context.libraryPath));
                }
            }
            const auto count = std::size(RE::Ops::kResolved);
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

        // The hooked function's call sites, judged as the start-up judges them in memory.
        Findings call_sites(Context& a_context)
        {
            Findings out;
            if (!a_context.rows) {
                return out;
            }
            const auto* row = REL::database::find(*a_context.rows, RE::Ops::kMenuModelSetupID);
            if (!row || !REL::address_fits(a_context.layout, REL::AddressKind::function, row->offset)) {
                return out;  // the identifiers' check has reported it
            }
            std::vector<std::string> failing;
            for (const auto& reading :
                read_sites(std::as_bytes(std::span(a_context.image)), a_context.layout, row->offset)) {
                const bool hookable = Brevanth::Hookable(reading.judged);
                const bool read = reading.judged.state != Brevanth::SiteState::outside_code;
                auto text =
                    hookable ? std::string() : Brevanth::SiteErrorText(*reading.site, reading.bytes, reading.judged);
                if (!hookable) {
                    failing.push_back(text);
                }
                a_context.report.callSites.push_back(
                    { fmt::format("{}+0x{:X}", RE::Ops::kMenuModelSetupID, reading.site->offset),
                        std::string(reading.site->hook), read ? Brevanth::BytesText(reading.bytes) : std::string(),
                        hookable, std::move(text) });
            }
            if (failing.empty()) {
                out.add("call sites", Status::ok,
                    fmt::format(
                        "the three call sites of {} hold calls into the game's code", RE::Ops::kMenuModelSetupID));
                return out;
            }
            // A jump another mod writes at run time is not in the file: the box names only the game's code.
            auto box = Brevanth::UnsupportedGameCodeText(*a_context.version, {});
            auto words = box;
            for (auto at = words.find("\n\n"); at != std::string::npos; at = words.find("\n\n", at)) {
                words.replace(at, 2, " ");
            }
            out.add("call sites", Status::problem, fmt::format("{} ({})", words, fmt::join(failing, "; ")));
            out.stop_at(Outcome::dormant, std::move(box));
            return out;
        }

        // Why the reload does not read a key line, or nothing when it reads it.
        std::string ignored_because(const ProfileLine& a_line)
        {
            if (a_line.name.starts_with(u";")) {
                return {};
            }
            const bool known = std::any_of(kSettingKeys.begin(), kSettingKeys.end(),
                [&](const SettingKey& k) { return same_name(a_line.name, k.name); });
            if (!a_line.value) {
                return "it is no key=value line";
            }
            if (!same_name(a_line.section, kIniSection)) {
                return a_line.section.empty()
                    ? std::string("it stands before [Settings]")
                    : fmt::format("it is in [{}], not [Settings]", REL::shown_text(utf8_of(a_line.section)));
            }
            if (!a_line.seen) {
                return "an earlier [Settings] line or section gives it";
            }
            return known ? std::string{} : std::string("Brevanth reads no such key");
        }

        Findings settings(Context& a_context)
        {
            Findings out;
            const auto relative = kPluginFolder / (std::string(kIniBaseName) + ".ini");
            SettingsView view;
            std::vector<std::string> ignored;
            std::size_t moreIgnored = 0;
            if (const auto bytes = REL::database::read_regular_file(a_context.at(relative))) {
                view.exists = true;
                const auto text = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                view.profile = Profile::read(text, [&](const ProfileLine& a_line) {
                    const auto why = ignored_because(a_line);
                    if (why.empty()) {
                        return;
                    }
                    if (ignored.size() == kShownIgnoredLines) {
                        ++moreIgnored;
                        return;
                    }
                    ignored.push_back(fmt::format(
                        "line {}: {} is ignored: {}", a_line.line, REL::shown_text(utf8_of(a_line.name)), why));
                });
            }
            const Settings next = ReadSettings(view);

            std::vector<std::string> values;
            for (const auto& key : kSettingKeys) {
                a_context.report.settings.push_back({ std::string(key.name), next.*key.setting });
                values.push_back(fmt::format("{}={}", key.name, next.*key.setting));
            }
            if (!view.exists) {
                out.add("settings", Status::note,
                    fmt::format("{} not found: the defaults hold and logging is off ({})", shown(relative),
                        fmt::join(values, " ")));
                return out;
            }
            out.add("settings", Status::ok,
                fmt::format("{} at the next load: {}", shown(relative), fmt::join(values, " ")));

            for (const auto& key : kSettingKeys) {
                // A missing key keeps its default quietly; bLogging's default is off, which surprises.
                // The text is the one the reload was given: one reading, one answer.
                const auto text = view.profile.string(kIniSection, key.name);
                if (text.empty()) {
                    if (key.setting == &Settings::bLogging) {
                        out.add("settings", Status::note, "bLogging has no value in [Settings]: logging is off");
                    } else if (view.profile.has(kIniSection, key.name)) {
                        out.add("settings", Status::note,
                            fmt::format(
                                "{} has no value in [Settings]: it keeps its default, {}", key.name, key.reset));
                    }
                } else if (text != "0" && text != "1") {
                    // Shown as the file writes it: the line the player edits.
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
            if (next.bDynamicallySwitchMenuModel == 0) {
                out.add("settings", Status::note,
                    "bDynamicallySwitchMenuModel is 0: Brevanth will do nothing, every container menu shows the "
                    "player");
            }
            return out;
        }

        // The log file is named after the installed record; with none installed, after the built-in name.
        Findings log(Context& a_context)
        {
            Findings out;
            auto& report = a_context.report;
            const std::string file = fmt::format("{}.log",
                a_context.recordSource == RecordSource::installed ? record_name(a_context.record)
                                                                  : std::string(kDisplayName));
            if (a_context.logFolder) {
                const auto path = find_path(*a_context.logFolder, file);
                report.log = utf8(path);
                if (is_file(path)) {
                    report.logFile = path;
                    out.add("log", Status::ok,
                        fmt::format(
                            "written to {}, emptied at every start that loads Brevanth; it is there", report.log));
                } else {
                    out.add("log", Status::ok,
                        fmt::format("written to {}, emptied at every start that loads Brevanth; there is none yet",
                            report.log));
                }
                return out;
            }
            report.log = utf8((fs::path("Documents") / kLogFolder / file).make_preferred()) +
                " (in the Windows user's Documents folder; under Proton, that of the game's prefix)";
            out.add("log", Status::ok,
                fmt::format("written to {}, emptied at every start that loads Brevanth", report.log));
            return out;
        }

        // Each step reads what the earlier ones left in the context; a step whose input is missing
        // (no game version, no accepted address library) finds nothing.
        using Step = Findings (*)(Context&);

        // The script extender's part of a start, in the order it meets them.
        constexpr Step kExtenderSteps[] = { game, platform, extender, plugin, game_support, record_checks };

        // What the files tell of each stage of the plugin's start-up. The others act on the running
        // game alone: its forms, its load events, its memory.
        std::span<const Step> steps_of(Brevanth::StartUpStage a_stage)
        {
            static constexpr Step kIdentifiers[] = { address_library, identifiers };
            static constexpr Step kSettings[] = { settings };
            static constexpr Step kCallSites[] = { call_sites };
            using Stage = Brevanth::StartUpStage;
            switch (a_stage) {
            case Stage::identifiers:
                return kIdentifiers;
            case Stage::settings:
                return kSettings;
            case Stage::call_sites:
                return kCallSites;
            case Stage::static_forms:
            case Stage::load_game_sink:
            case Stage::trampoline:
            case Stage::hooks:
                return {};
            }
            return {};
        }

        // Every step of a start in order, and last where the log of that start is written.
        std::vector<Step> steps()
        {
            std::vector<Step> out(std::begin(kExtenderSteps), std::end(kExtenderSteps));
            for (const auto stage : Brevanth::kStartUp) {
                const auto more = steps_of(stage);
                out.insert(out.end(), more.begin(), more.end());
            }
            out.push_back(log);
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
                return "PROBLEM";
            }
            return {};
        }
    }

    // The first stop met in the order of a start decides the verdict.
    Report inspect(const Inputs& a_inputs)
    {
        Context context{ .game = a_inputs.game, .logFolder = a_inputs.logFolder };
        std::optional<Verdict> verdict;
        for (const auto step : steps()) {
            auto found = step(context);
            auto& lines = context.report.lines;
            lines.insert(
                lines.end(), std::make_move_iterator(found.lines.begin()), std::make_move_iterator(found.lines.end()));
            if (!verdict) {
                verdict = std::move(found.stop);
            }
        }
        auto report = std::move(context.report);
        report.game = a_inputs.game;
        report.verdict = verdict.value_or(Verdict{ Outcome::starts, {} });
        return report;
    }

    namespace
    {
        nlohmann::ordered_json call_sites_json(const std::vector<CallSite>& a_sites)
        {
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
        for (const auto& line : a_report.lines) {
            out += fmt::format("{:<8}{}: {}\n", status_word(line.status), line.check, line.text);
        }
        // The verdict may quote a file's text (a box naming a version string): each of its lines escaped.
        const auto verdict = verdict_line(a_report.verdict);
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
        nlohmann::ordered_json checks = nlohmann::ordered_json::array();
        for (const auto& line : a_report.lines) {
            checks.push_back({ { "check", line.check },
                { "status", status_word(line.status) == "PROBLEM" ? "problem" : status_word(line.status) },
                { "text", line.text } });
        }
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& setting : a_report.settings) {
            settings[setting.key] = setting.value;
        }
        const auto outcome = a_report.verdict.outcome;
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
            { "lastStart",
                a_report.lastStart ? last_start_json(*a_report.lastStart) : nlohmann::ordered_json(nullptr) },
        };
        return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }

    int exit_status(const Report& a_report) noexcept { return a_report.verdict.outcome == Outcome::starts ? 0 : 1; }
}
