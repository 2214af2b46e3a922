#include "PluginRecord.h"

#include <fmt/format.h>

#include <cstring>
#include <sstream>

namespace sim
{
    namespace
    {
        std::uint32_t U32At(std::span<const std::uint8_t, kPluginRecordSize> a_record, std::size_t a_offset)
        {
            std::uint32_t value = 0;
            std::memcpy(&value, a_record.data() + a_offset, sizeof(value));
            return value;
        }

        std::string TextAt(std::span<const std::uint8_t, kPluginRecordSize> a_record, std::size_t a_offset)
        {
            const auto* begin = reinterpret_cast<const char*>(a_record.data() + a_offset);
            return { begin, strnlen(begin, 256) };
        }
    }

    std::string PackedVersionText(std::uint32_t a_packed)
    {
        return fmt::format("{}.{}.{}.{}", a_packed >> 24, (a_packed >> 16) & 0xFF, (a_packed >> 4) & 0xFFF, a_packed & 0xF);
    }

    REL::Version ParseVersion(const std::string& a_text)
    {
        std::uint16_t parts[4]{};
        std::istringstream in{ a_text };
        std::string piece;
        for (std::size_t i = 0; i < 4 && std::getline(in, piece, '.'); ++i) {
            parts[i] = static_cast<std::uint16_t>(std::stoul(piece));
        }
        return { parts[0], parts[1], parts[2], parts[3] };
    }

    RecordCheck CheckPluginRecord(std::span<const std::uint8_t, kPluginRecordSize> a_record, const REL::Version& a_running)
    {
        RecordCheck check;
        json runtimes = json::array();
        bool listed = false;
        for (std::size_t i = 0; i < 16; ++i) {
            const auto packed = U32At(a_record, 528 + 4 * i);
            if (packed == 0) {
                break;
            }
            runtimes.push_back(PackedVersionText(packed));
            listed = listed || packed == a_running.pack();
        }
        const auto recordVersion = U32At(a_record, 0);
        check.record = {
            { "recordVersion", recordVersion },
            { "pluginVersion", PackedVersionText(U32At(a_record, 4)) },
            { "displayName", TextAt(a_record, 8) },
            { "author", TextAt(a_record, 264) },
            { "addressFlags", U32At(a_record, 520) },
            { "structureFlags", U32At(a_record, 524) },
            { "compatibleRuntimes", runtimes },
            { "hostVersion", PackedVersionText(U32At(a_record, 592)) },
        };
        if (recordVersion != kPluginRecordVersion) {
            check.refusal = fmt::format("record version {} is not {}, the one this loader reads", recordVersion, kPluginRecordVersion);
        } else if (!listed) {
            check.refusal = fmt::format("the plugin is not compatible with the running game version {}", a_running.string());
        }
        return check;
    }
}
