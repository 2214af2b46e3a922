#pragma once
// How the script extender judges a plugin's version record before it loads the DLL: its checks
// in the order it runs them, each with the text it lists a refused plugin with. The first check
// that fails is the refusal; a plugin that passes all of them is loaded.

#include "REL/Version.h"
#include "RuntimesText.h"
#include "VersionRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace check
{
    // The extender's own packed version, 0.2.13.0: the release made for the game versions
    // Brevanth supports. A record may not ask for a newer one. Judged against when the installed
    // extender's file tells no version of its own.
    inline constexpr std::uint32_t kExtenderVersion = 0x000200D0;

    // The script extender's releases and the game version each is made for (its file is
    // extender_file(game)), oldest first.
    struct ExtenderRelease
    {
        REL::Version extender;
        REL::Version game;
    };
    inline constexpr ExtenderRelease kExtenderReleases[] = {
        { { 0, 2, 13, 0 }, { 1, 14, 70, 0 } },
        { { 0, 2, 14, 0 }, { 1, 14, 70, 0 } },
        { { 0, 2, 15, 0 }, { 1, 14, 70, 0 } },
        { { 0, 2, 16, 0 }, { 1, 14, 74, 0 } },
        { { 0, 2, 17, 0 }, { 1, 15, 216, 0 } },
        { { 0, 2, 18, 0 }, { 1, 15, 222, 0 } },
    };
    // Loaders of this release and later refuse an extender DLL older than it as too old.
    inline constexpr REL::Version kLoaderRefusesOlderFrom{ 0, 2, 14, 0 };

    // The releases made for a_game's major.minor.patch: "0.2.13, 0.2.14 or 0.2.15"; empty for none.
    [[nodiscard]] inline std::string releases_for(const REL::Version& a_game)
    {
        std::vector<std::string> names;
        for (const auto& release : kExtenderReleases) {
            if (Brevanth::ReleaseText(release.game) == Brevanth::ReleaseText(a_game)) {
                names.push_back(Brevanth::ReleaseText(release.extender));
            }
        }
        return Brevanth::ListText(std::move(names), "or");
    }

    // The extender's DLL for a game version: "sfse_1_14_70.dll".
    [[nodiscard]] inline std::string extender_file(const REL::Version& a_game)
    {
        return fmt::format("sfse_{}_{}_{}.dll", a_game.major(), a_game.minor(), a_game.patch());
    }

    // Address independence: the plugin counts as independent of the game version with either
    // of bits 0 and 1; bit 1 says it finds the game's addresses through the address library.
    inline constexpr std::uint32_t kAddressIndependent = 0x3;
    inline constexpr std::uint32_t kUsesAddressLibrary = 0x2;
    // Structure independence: bits 0 and 3.
    inline constexpr std::uint32_t kStructureIndependent = 0x9;
    // The newer rules of the releases for the 1.15 games (0.2.17 and later): independent with
    // Signatures (1) or AddressLibraryV2 (4); the address library is looked for with 2 or 4.
    inline constexpr std::uint32_t kAddressIndependentNewer = 0x5;
    inline constexpr std::uint32_t kUsesAddressLibraryNewer = 0x6;

    inline constexpr std::string_view kBadVersionData = "disabled, bad version data";
    inline constexpr std::string_view kNoName = "disabled, no name specified";
    inline constexpr std::string_view kAddressLibraryMissing = "disabled, address library needs to be updated";
    inline constexpr std::string_view kIncompatibleRuntime = "disabled, incompatible with current version of the game";
    inline constexpr std::string_view kNeedsNewerExtender = "disabled, requires newer script extender";

    // What each check found. A check that does not apply to the record (the file test of a
    // plugin without the address library, the list of an independent one) never fails.
    struct RecordFindings
    {
        std::string name;  // as the extender reads it: its last byte counts as 0
        bool independent{ false };
        bool usesAddressLibrary{ false };
        bool listsRunning{ false };  // the compatible-runtime list names the running version
        bool badVersionData{ false };
        bool noName{ false };
        bool libraryMissing{ false };
        bool incompatible{ false };
        bool needsNewerExtender{ false };

        // The text of the first failing check, in the extender's order; empty when it loads the plugin.
        [[nodiscard]] std::string_view refusal() const noexcept
        {
            return badVersionData    ? kBadVersionData
                : noName             ? kNoName
                : libraryMissing     ? kAddressLibraryMissing
                : incompatible       ? kIncompatibleRuntime
                : needsNewerExtender ? kNeedsNewerExtender
                                     : std::string_view{};
        }
    };

    // The record's name as the extender reads it, up to its first 0 and never past the field's last byte.
    [[nodiscard]] inline std::string record_name(const SFSE::PluginVersionData& a_record)
    {
        return { a_record.displayName, strnlen(a_record.displayName, sizeof(a_record.displayName) - 1) };
    }

    // a_libraryPresent: the file address_library_file_name(running) exists in Data\SFSE\Plugins;
    // a_newerRules: the script extender reads by the rules of 0.2.17 and later;
    // a_extender: the installed extender's packed version.
    [[nodiscard]] inline RecordFindings judge_record(const SFSE::PluginVersionData& a_record,
        const REL::Version& a_running, bool a_libraryPresent, bool a_newerRules = false,
        std::uint32_t a_extender = kExtenderVersion)
    {
        RecordFindings found;
        found.name = record_name(a_record);
        const auto independentBits = a_newerRules ? kAddressIndependentNewer : kAddressIndependent;
        found.independent = (a_record.addressFlags & independentBits) != 0 &&
            (a_record.structureFlags & kStructureIndependent) != 0 && a_record.reservedB == 0;
        found.usesAddressLibrary =
            (a_record.addressFlags & (a_newerRules ? kUsesAddressLibraryNewer : kUsesAddressLibrary)) != 0;
        found.listsRunning = Brevanth::ListsRuntime(a_record, a_running);

        found.badVersionData = a_record.recordVersion == 0;
        found.noName = found.name.empty();
        found.libraryMissing = found.usesAddressLibrary && !a_libraryPresent;
        found.incompatible = !found.independent && !found.listsRunning;
        found.needsNewerExtender = a_record.hostVersion > a_extender;
        return found;
    }

    // The address-library file the extender looks for before it loads a plugin that uses one:
    // the Steam build's name, with build number 0, whatever the platform ("versionlib-1-14-70-0.bin").
    [[nodiscard]] inline std::string address_library_file_name(const REL::Version& a_running)
    {
        return fmt::format("versionlib-{}-{}-{}-0.bin", a_running.major(), a_running.minor(), a_running.patch());
    }
}
