#include "PluginRecord.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sim
{
    namespace
    {
        std::uint32_t U32At(RecordBytes a_record, std::size_t a_offset)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, a_record.data() + a_offset, sizeof(value));
            return value;
        }

        // Up to the first 0, and never beyond the field's last byte, which counts as 0.
        std::string TextAt(RecordBytes a_record, std::size_t a_offset)
        {
            const auto* begin = reinterpret_cast<const char*>(a_record.data() + a_offset);
            return { begin, strnlen(begin, record::kTextSize - 1) };
        }

        std::vector<std::uint32_t> Runtimes(RecordBytes a_record)
        {
            std::vector<std::uint32_t> runtimes;
            for (std::size_t i = 0; i < record::kRuntimeSlots; ++i) {
                const auto packed = U32At(a_record, record::kCompatibleRuntimes + 4 * i);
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
        json runtimes = json::array();
        for (const auto packed : Runtimes(a_record)) {
            runtimes.push_back(PackedVersionText(packed));
        }
        return {
            { "recordVersion", U32At(a_record, record::kRecordVersion) },
            { "pluginVersion", PackedVersionText(U32At(a_record, record::kPluginVersion)) },
            { "name", TextAt(a_record, record::kName) },
            { "author", TextAt(a_record, record::kAuthor) },
            { "addressIndependence", U32At(a_record, record::kAddressIndependence) },
            { "structureIndependence", U32At(a_record, record::kStructureIndependence) },
            { "compatibleRuntimes", runtimes },
            { "seVersionRequired", PackedVersionText(U32At(a_record, record::kSeVersionRequired)) },
            { "reservedNonBreaking", U32At(a_record, record::kReservedNonBreaking) },
            { "reservedBreaking", U32At(a_record, record::kReservedBreaking) },
        };
    }

    std::string CheckPluginRecord(RecordBytes a_record, const LoaderContext& a_context)
    {
        if (U32At(a_record, record::kRecordVersion) == 0) {
            return kBadVersionData;
        }
        if (TextAt(a_record, record::kName).empty()) {
            return kNoName;
        }
        const auto address = U32At(a_record, record::kAddressIndependence);
        const auto structure = U32At(a_record, record::kStructureIndependence);
        const bool independent = (address & record::kAddressIndependent) != 0 && (structure & record::kStructureIndependent) != 0 &&
            U32At(a_record, record::kReservedBreaking) == 0;
        if ((address & record::kUsesAddressLibrary) != 0 && !a_context.addressLibraryPresent) {
            return kAddressLibraryMissing;
        }
        if (!independent) {
            const auto runtimes = Runtimes(a_record);
            if (std::find(runtimes.begin(), runtimes.end(), a_context.running.Packed()) == runtimes.end()) {
                return kIncompatibleRuntime;
            }
        }
        if (U32At(a_record, record::kSeVersionRequired) > a_context.extenderVersion) {
            return kNeedsNewerExtender;
        }
        return {};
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
