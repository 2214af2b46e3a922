/*
 * Decides from a plugin's version record whether it may load, and words the refusals.
 * DescribeRecord and CheckPluginRecord both copy the raw bytes into a Layout and read names and
 * runtime lists through the same two helpers, so what is described is what is checked. One table
 * of releases answers both which game an extender runs on and which extender suits a game. Nothing
 * is kept between calls.
 */
#include "PluginRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim
{
    namespace
    {
        // Up to the first 0, and never beyond the field's last byte, which counts as 0.
        std::string Text(const std::array<char, record::kTextSize>& a_field)
        {
            // The bound is 255 for a 256-byte field, so a field without any 0 gives its first 255
            // characters.
            return { a_field.data(), strnlen(a_field.data(), a_field.size() - 1) };
        }

        std::vector<std::uint32_t> Runtimes(const record::Layout& a_fields)
        {
            std::vector<std::uint32_t> runtimes;
            for (const auto packed : a_fields.compatibleRuntimes) {
                // Entries after the first 0 are ignored, while a list that fills all 16 places
                // needs no 0 to end it.
                if (packed == 0) {
                    break;
                }
                runtimes.push_back(packed);
            }
            return runtimes;
        }
    }

    json DescribeRecord(RecordBytes a_record)
    {
        const auto fields = record::FieldsOf(a_record);
        json runtimes = json::array();
        for (const auto packed : Runtimes(fields)) {
            runtimes.push_back(PackedVersionText(packed));
        }
        return {
            { "recordVersion", fields.recordVersion },
            { "pluginVersion", PackedVersionText(fields.pluginVersion) },
            { "name", Text(fields.name) },
            { "author", Text(fields.author) },
            { "addressIndependence", fields.addressIndependence },
            { "structureIndependence", fields.structureIndependence },
            { "compatibleRuntimes", runtimes },
            { "seVersionRequired", PackedVersionText(fields.seVersionRequired) },
            { "reservedNonBreaking", fields.reservedNonBreaking },
            { "reservedBreaking", fields.reservedBreaking },
        };
    }

    std::string CheckPluginRecord(RecordBytes a_record, const LoaderContext& a_context)
    {
        const auto fields = record::FieldsOf(a_record);
        // The order of the checks decides which reason is reported, as the first that applies
        // returns. Here only version 0 is refused.
        if (fields.recordVersion == 0) {
            return kBadVersionData;
        }
        if (Text(fields.name).empty()) {
            return kNoName;
        }
        const auto address = fields.addressIndependence;
        const auto structure = fields.structureIndependence;
        const bool newer = a_context.extenderVersion >= kNewerRecordRules;
        // An address value of 4 shows the difference: from 0x00020110 on it counts as independent
        // (4 & 5) and as needing the library (4 & 6), while under the older masks 3 and 2 it means
        // neither.
        const auto independentBits = newer ? record::kAddressIndependentNewer : record::kAddressIndependent;
        const auto libraryBits = newer ? record::kUsesAddressLibraryNewer : record::kUsesAddressLibrary;
        // One matching bit in each field is enough, but a non-zero reservedBreaking cancels the
        // independence and sends the plugin to its runtime list.
        const bool independent = (address & independentBits) != 0 && (structure & record::kStructureIndependent) != 0 &&
            fields.reservedBreaking == 0;
        if ((address & libraryBits) != 0 && !a_context.addressLibraryPresent) {
            return kAddressLibraryMissing;
        }
        // An independent plugin's list is not looked at. Otherwise the running version must be in
        // it exactly, so an empty list is refused.
        if (!independent) {
            const auto runtimes = Runtimes(fields);
            if (std::find(runtimes.begin(), runtimes.end(), a_context.running.Packed()) == runtimes.end()) {
                return kIncompatibleRuntime;
            }
        }
        if (fields.seVersionRequired > a_context.extenderVersion) {
            return kNeedsNewerExtender;
        }
        return {};
    }

    namespace
    {
        // Which game each release runs on, oldest first; the last part of a version is not compared.
        struct Release
        {
            std::uint32_t first;
            std::uint32_t last;
            GameVersion game;
        };
        // Both ends of a range are inclusive and have a last part of 0, which is why
        // ExtenderRunsOn clears that part before comparing.
        constexpr Release kReleases[] = {
            { 0x000200D0, 0x000200F0, { 1, 14, 70, 0 } },
            { 0x00020100, 0x00020100, { 1, 14, 74, 0 } },
            { 0x00020110, 0x00020110, { 1, 15, 216, 0 } },
            { 0x00020120, 0x00020120, { 1, 15, 222, 0 } },
        };
        constexpr std::uint32_t kLastPart = 0xF;

        bool SameGame(const GameVersion& a_left, const GameVersion& a_right)
        {
            return a_left.major == a_right.major && a_left.minor == a_right.minor && a_left.patch == a_right.patch;
        }
    }

    bool ExtenderRunsOn(std::uint32_t a_extender, const GameVersion& a_running)
    {
        // Without the mask 0x000200F1 would lie above the first range's end; masked to 0x000200F0
        // it is inside and runs on 1.14.70.
        const auto release = a_extender & ~kLastPart;
        return std::any_of(std::begin(kReleases), std::end(kReleases), [&](const Release& a_release) {
            return release >= a_release.first && release <= a_release.last && SameGame(a_release.game, a_running);
        });
    }

    std::optional<std::uint32_t> DefaultExtenderVersion(const GameVersion& a_running)
    {
        for (const auto& release : kReleases) {
            if (SameGame(release.game, a_running)) {
                return release.last;
            }
        }
        return std::nullopt;
    }

    std::string LoadFailureText(std::uint32_t a_error, std::optional<std::uint16_t> a_machine)
    {
        // An empty a_machine equals no value, so an unknown machine gets the text with the error
        // code.
        return a_machine == kMachineI386 ? std::string(kThirtyTwoBit)
                                         : fmt::format("couldn't load plugin (error 0x{:08X})", a_error);
    }

    std::string RefusalBoxText(const std::vector<Refusal>& a_refusals)
    {
        std::string text = "These plugins were not loaded:\n";
        for (const auto& refusal : a_refusals) {
            // Each entry brings its own leading line break, so the first one leaves a blank line
            // under the heading.
            text += fmt::format("\n{}: {}", refusal.file, refusal.reason);
        }
        return text + "\n\n" + kExitQuestion;
    }

    std::string AddressLibraryCheckName(const GameVersion& a_running)
    {
        const GameVersion checked{ a_running.major, a_running.minor, a_running.patch, 0 };
        return fmt::format("versionlib-{}.bin", checked.Text('-'));
    }
}
