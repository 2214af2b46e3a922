#pragma once
// The script extender's checks of a plugin's version record before it loads the DLL, in its order,
// each with the text it lists a refused plugin with. The first that fails is the refusal.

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
    // 0.2.13.0, the release for the game versions Brevanth supports: judged against when the
    // installed extender's file tells no version. A record may not ask for a newer one.
    inline constexpr std::uint32_t kExtenderVersion = 0x000200D0;

    // Oldest first.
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
    // Loaders from this release on refuse an older extender DLL as too old.
    inline constexpr REL::Version kLoaderRefusesOlderFrom{ 0, 2, 14, 0 };

    // By a_game's major.minor.patch: "0.2.13, 0.2.14 or 0.2.15"; empty for none.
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

    [[nodiscard]] inline std::string extender_file(const REL::Version& a_game)
    {
        return fmt::format("sfse_{}_{}_{}.dll", a_game.major(), a_game.minor(), a_game.patch());
    }

    // Address independence: either bit 0 or 1; bit 1 means it uses the address library.
    inline constexpr std::uint32_t kAddressIndependent = 0x3;
    inline constexpr std::uint32_t kUsesAddressLibrary = 0x2;
    // Structure independence: bits 0 and 3.
    inline constexpr std::uint32_t kStructureIndependent = 0x9;
    // From 0.2.17 (the 1.15 games): independent with Signatures (1) or AddressLibraryV2 (4); the
    // address library is looked for with 2 or 4.
    inline constexpr std::uint32_t kAddressIndependentNewer = 0x5;
    inline constexpr std::uint32_t kUsesAddressLibraryNewer = 0x6;

    inline constexpr std::string_view kBadVersionData = "disabled, bad version data";
    inline constexpr std::string_view kNoName = "disabled, no name specified";
    inline constexpr std::string_view kAddressLibraryMissing = "disabled, address library needs to be updated";
    inline constexpr std::string_view kIncompatibleRuntime = "disabled, incompatible with current version of the game";
    inline constexpr std::string_view kNeedsNewerExtender = "disabled, requires newer script extender";

    // A check that does not apply (the file test without the address library, the list of an
    // independent plugin) never fails.
    struct RecordFindings
    {
        std::string name;  // its last byte counts as 0
        bool independent{ false };
        bool usesAddressLibrary{ false };
        bool listsRunning{ false };  // the compatible-runtime list names the running version
        bool badVersionData{ false };
        bool noName{ false };
        bool libraryMissing{ false };
        bool incompatible{ false };
        bool needsNewerExtender{ false };

        // Empty when the extender loads the plugin.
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

    // As the extender reads it: never past the field's last byte.
    [[nodiscard]] inline std::string record_name(const SFSE::PluginVersionData& a_record)
    {
        return { a_record.displayName, strnlen(a_record.displayName, sizeof(a_record.displayName) - 1) };
    }

    // a_libraryPresent: the file address_library_file_name(running) exists in Data\SFSE\Plugins;
    // a_newerRules: those of 0.2.17 and later.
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

    // As the extender looks for it: the Steam build's name with build 0, whatever the platform.
    [[nodiscard]] inline std::string address_library_file_name(const REL::Version& a_running)
    {
        return fmt::format("versionlib-{}-{}-{}-0.bin", a_running.major(), a_running.minor(), a_running.patch());
    }
}
