#include "Settings.h"

#include <atomic>
#include <cstddef>

namespace
{
    // The five switches, one byte each, in the order of kSettingKeys.
    using Packed = std::uint64_t;

    constexpr Packed Pack(const Settings& a_settings) noexcept
    {
        Packed packed = 0;
        for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
            packed |= Packed{ a_settings.*kSettingKeys[i].setting } << (8 * i);
        }
        return packed;
    }

    constexpr Settings Unpack(Packed a_packed) noexcept
    {
        Settings settings{};
        for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
            settings.*kSettingKeys[i].setting = static_cast<std::uint8_t>(a_packed >> (8 * i));
        }
        return settings;
    }

    constexpr Settings AtLoad() noexcept
    {
        Settings settings = DefaultSettings();
        settings.bLogging = 1;
        return settings;
    }

    static_assert(std::atomic<Packed>::is_always_lock_free);

    // Nothing else is published with the switches, so relaxed order is enough: each load sees one
    // whole store.
    constinit std::atomic<Packed> g_switches{ Pack(AtLoad()) };
}

Settings CurrentSettings() noexcept { return Unpack(g_switches.load(std::memory_order_relaxed)); }

void AssignSettings(const Settings& a_settings) noexcept
{
    g_switches.store(Pack(a_settings), std::memory_order_relaxed);
}

bool LoggingOn() noexcept { return CurrentSettings().bLogging == 1; }
