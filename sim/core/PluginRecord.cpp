/*
 * Decodes a plugin's version record and decides whether it may load, naming the first refusal that
 * applies. DescribeRecord and CheckPluginRecord both copy the bytes into a Layout and share Text
 * and Runtimes, so the report and the decision read names and runtime lists alike. The remaining
 * functions supply the extender version, the library file name and the texts shown for refusals.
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
            // The length is capped at 255, so a field without any 0 still ends inside the array.
            return { a_field.data(), strnlen(a_field.data(), a_field.size() - 1) };
        }

        // Entries after the first 0 are ignored, and a list with no 0 yields all 16.
        std::vector<std::uint32_t> Runtimes(const record::Layout& a_fields)
        {
            std::vector<std::uint32_t> runtimes;
            for (const auto packed : a_fields.compatibleRuntimes) {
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
        if (fields.recordVersion == 0) {
            return kBadVersionData;
        }
        if (Text(fields.name).empty()) {
            return kNoName;
        }
        const auto address = fields.addressIndependence;
        const auto structure = fields.structureIndependence;
        // Packed versions compare as plain numbers: 0x000200D0 is below 0x00020110, so the older
        // masks apply to it.
        const bool newer = a_context.extenderVersion >= kNewerRecordRules;
        const auto independentBits = newer ? record::kAddressIndependentNewer : record::kAddressIndependent;
        const auto libraryBits = newer ? record::kUsesAddressLibraryNewer : record::kUsesAddressLibrary;
        // One matching bit in each mask is enough, but any reserved breaking bit cancels
        // independence. An address value of 4 gives 0 against the older mask 0x3 and 4 against the
        // newer 0x5, so the same record can be independent only under the newer rules.
        const bool independent = (address & independentBits) != 0 && (structure & record::kStructureIndependent) != 0 &&
            fields.reservedBreaking == 0;
        // Tested before the runtime list, so a plugin that fails both is reported for the missing
        // library. Independence does not excuse it.
        if ((address & libraryBits) != 0 && !a_context.addressLibraryPresent) {
            return kAddressLibraryMissing;
        }
        // An independent plugin's runtime list is not consulted. Otherwise the running version
        // must match an entry exactly, so an empty list refuses the plugin.
        if (!independent) {
            const auto runtimes = Runtimes(fields);
            if (std::find(runtimes.begin(), runtimes.end(), a_context.running.Packed()) == runtimes.end()) {
                return kIncompatibleRuntime;
            }
        }
        // Applies to independent plugins too; a required version of 0 passes.
        if (fields.seVersionRequired > a_context.extenderVersion) {
            return kNeedsNewerExtender;
        }
        return {};
    }

    std::uint32_t DefaultExtenderVersion(const GameVersion& a_running)
    {
        // Only major version 1 with minor 15 or above gets the later extender; anything else, even
        // a higher major version, gets the default.
        return a_running.major == 1 && a_running.minor >= 15 ? kExtenderVersion1_15 : kExtenderVersion;
    }

    std::string WrongMachineText(std::uint16_t a_machine)
    {
        return fmt::format("disabled, built for machine 0x{:X}, not AMD64", a_machine);
    }

    std::string RefusalBoxText(const std::vector<Refusal>& a_refusals)
    {
        std::string text = "These plugins were not loaded:\n";
        for (const auto& refusal : a_refusals) {
            text += fmt::format("\n{}: {}", refusal.file, refusal.reason);
        }
        return text;
    }

    std::string AddressLibraryCheckName(const GameVersion& a_running)
    {
        const GameVersion checked{ a_running.major, a_running.minor, a_running.patch, 0 };
        return fmt::format("versionlib-{}.bin", checked.Text('-'));
    }
}
