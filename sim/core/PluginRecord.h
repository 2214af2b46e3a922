#pragma once
// The script extender's reading of a plugin's version record, and its checks, in its order, of whether the plugin may
// be loaded.

#include "GameVersion.h"
#include "Json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace sim
{
    namespace record
    {
        // 604 bytes, little-endian; all fields are 4-byte units, so the natural layout has no gaps (pinned below).
        struct Layout
        {
            std::uint32_t recordVersion;
            std::uint32_t pluginVersion;  // packed
            std::array<char, 256> name;
            std::array<char, 256> author;
            std::uint32_t addressIndependence;
            std::uint32_t structureIndependence;
            std::array<std::uint32_t, 16> compatibleRuntimes;  // packed, up to the first 0
            std::uint32_t seVersionRequired;                   // packed
            std::uint32_t reservedNonBreaking;
            std::uint32_t reservedBreaking;
        };
        static_assert(sizeof(Layout) == 604 && std::is_trivially_copyable_v<Layout>);
        static_assert(
            offsetof(Layout, pluginVersion) == 4 && offsetof(Layout, name) == 8 && offsetof(Layout, author) == 264);
        static_assert(offsetof(Layout, addressIndependence) == 520 && offsetof(Layout, structureIndependence) == 524);
        static_assert(offsetof(Layout, compatibleRuntimes) == 528 && offsetof(Layout, seVersionRequired) == 592);
        static_assert(offsetof(Layout, reservedNonBreaking) == 596 && offsetof(Layout, reservedBreaking) == 600);

        inline constexpr std::size_t kSize = sizeof(Layout);
        inline constexpr std::size_t kTextSize = sizeof(Layout::name);

        // Address independence up to extender 0.2.16: bits 0 and 1 (bit 1: the plugin uses the
        // address library).
        inline constexpr std::uint32_t kAddressIndependent = 0x3;
        inline constexpr std::uint32_t kUsesAddressLibrary = 0x2;
        // From 0.2.17 on: Signatures (1) or AddressLibraryV2 (4) is independent; the address
        // library is looked for with bit 1 (2) or AddressLibraryV2 (4).
        inline constexpr std::uint32_t kAddressIndependentNewer = 0x5;
        inline constexpr std::uint32_t kUsesAddressLibraryNewer = 0x6;
        // Structure independence: NoStructs (1) or 1_14_70_Layout (8), in every release.
        inline constexpr std::uint32_t kStructureIndependent = 0x9;
    }

    // Extender versions, packed. From 0.2.17.0 on the newer record rules apply.
    inline constexpr std::uint32_t kExtenderVersion = 0x000200D0;  // 0.2.13.0, the oldest the host plays
    inline constexpr std::uint32_t kNewerRecordRules = 0x00020110;

    // The releases the loader runs on each game: 0.2.13 to 0.2.15 on 1.14.70, 0.2.16 on 1.14.74,
    // 0.2.17 on 1.15.216, 0.2.18 on 1.15.222 (whatever their last part).
    [[nodiscard]] bool ExtenderRunsOn(std::uint32_t a_extender, const GameVersion& a_running);
    // The newest release that runs on a_running; nothing for a game no release runs on.
    [[nodiscard]] std::optional<std::uint32_t> DefaultExtenderVersion(const GameVersion& a_running);

    // The refusals of the record's checks, in the order they run.
    inline constexpr const char* kBadVersionData = "disabled, bad version data";
    inline constexpr const char* kNoName = "disabled, no name specified";
    inline constexpr const char* kAddressLibraryMissing = "disabled, address library needs to be updated";
    inline constexpr const char* kIncompatibleRuntime = "disabled, incompatible with current version of the game";
    inline constexpr const char* kNeedsNewerExtender = "disabled, requires newer script extender";
    // No SFSEPlugin_Version export: written to the extender's log only, never to the box.
    inline constexpr const char* kNoVersionData = "no version data";
    // The load stage's refusals.
    inline constexpr const char* kLoadAnsweredFalse = "reported as incompatible during load";
    inline constexpr const char* kThirtyTwoBit = "32-bit plugins can never work";
    inline constexpr const char* kFatalLoadError = "disabled, fatal error occurred while loading plugin";
    // A DLL the system cannot load: the 32-bit text for an image of machine 0x14C, else
    // "couldn't load plugin" with the system's error code in hex.
    inline constexpr std::uint16_t kMachineI386 = 0x14C;
    [[nodiscard]] std::string LoadFailureText(std::uint32_t a_error, std::optional<std::uint16_t> a_machine);

    using RecordBytes = std::span<const std::uint8_t, record::kSize>;

    namespace record
    {
        [[nodiscard]] inline Layout FieldsOf(RecordBytes a_record)
        {
            Layout fields;
            std::memcpy(&fields, a_record.data(), sizeof(fields));
            return fields;
        }
    }

    // Numbers as numbers, packed versions as "1.14.70.0", the runtime list up to its first 0. The name's last byte is
    // forced to 0, as the extender reads it.
    [[nodiscard]] json DescribeRecord(RecordBytes a_record);

    // What the extender knows when it checks a record.
    struct LoaderContext
    {
        GameVersion running;
        std::uint32_t extenderVersion{ kExtenderVersion };
        bool addressLibraryPresent{ false };  // the file of AddressLibraryCheckName(running) exists
    };

    // The first refusal that applies, or the empty text when the plugin may be loaded.
    [[nodiscard]] std::string CheckPluginRecord(RecordBytes a_record, const LoaderContext& a_context);

    // The Yes/No box after the load pass, before messages 0 and 1, when any plugin was refused: a line saying what it
    // is about, one "<file>: <reason>" line per refusal, and the question. Yes ends the game.
    inline constexpr const char* kRefusalCaption = "Script extender: plugin loading";
    inline constexpr const char* kExitQuestion = "Exit game? (yes highly suggested)";
    struct Refusal
    {
        std::string file;
        std::string reason;
    };
    [[nodiscard]] std::string RefusalBoxText(const std::vector<Refusal>& a_refusals);

    // The Yes/No box shown before that one when a plugin was refused for the missing address
    // library: Yes opens the library's page and ends the game.
    inline constexpr const char* kAddressLibraryBoxText =
        "A plugin needs the address library, which is missing or does not match this version of the game.\n\n"
        "Open the address library's page? (the game exits)";

    // Looked for in Data\SFSE\Plugins before loading a plugin that uses one: "versionlib-1-14-70-0.bin", build always
    // 0.
    [[nodiscard]] std::string AddressLibraryCheckName(const GameVersion& a_running);
}
