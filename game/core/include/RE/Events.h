#pragma once
// Game event sources and sinks. The game calls a sink through its virtual table, so the plugin's sink points to an
// explicit table of functions in the game's slot order.

#include <cstdint>

namespace Events
{
    struct TESLoadGameEvent;
}

namespace RE
{
    enum class EventNotifyControl : std::uint32_t
    {
        kContinue = 0,
        kStop = 1,
    };

    template <class Event>
    struct BSTEventSource;  // the game's; opaque

    template <class Event>
    struct BSTEventSink;

    // The sink's two virtual slots, in the game's order. The game calls them, so no exception may
    // leave them.
    template <class Event>
    struct BSTEventSinkTable
    {
        void* (*destroy)(BSTEventSink<Event>* a_self, std::uint32_t a_flags) noexcept;  // slot 0: deleting destructor
        EventNotifyControl (*handleEvent)(
            BSTEventSink<Event>* a_self, const Event* a_event, BSTEventSource<Event>* a_source) noexcept;  // slot 1
    };

    namespace BSTEventDetail
    {
        struct SinkBase
        {
            const void* vtable;
        };
    }

    template <class Event>
    struct BSTEventSink : BSTEventDetail::SinkBase
    {
        constexpr explicit BSTEventSink(const BSTEventSinkTable<Event>* a_table) noexcept : SinkBase{ a_table } {}
    };
    static_assert(sizeof(BSTEventSink<Events::TESLoadGameEvent>) == 8);
}
