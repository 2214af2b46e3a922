/*
 * Builds an event sink from a constant function table and one static object, and registers it with
 * the game's load-game event source. The game keeps calling through the object's address, so it
 * needs static storage.
 */
#include "LoadGameSink.h"

#include "MenuModelSelection.h"
#include "RE/Ops.h"
#include "IniAccess.h"

namespace
{
    using Sink = RE::BSTEventSink<Events::TESLoadGameEvent>;

    // The sink is a static object: the deleting destructor has nothing to free.
    void* Destroy(Sink* a_self, std::uint32_t) noexcept { return a_self; }

    RE::EventNotifyControl HandleEvent(
        Sink*, const Events::TESLoadGameEvent*, RE::BSTEventSource<Events::TESLoadGameEvent>*) noexcept
    {
        // Dropped before the settings are read, so old pointers do not linger during file access.
        ClearMenuModelSelection();
        ReloadSettings();
        // Lets the game go on to notify the other sinks.
        return RE::EventNotifyControl::kContinue;
    }

    constexpr RE::BSTEventSinkTable<Events::TESLoadGameEvent> kSinkTable{ &Destroy, &HandleEvent };
}

constexpr Events::Brevanth_TESLoadGameEventClass::Brevanth_TESLoadGameEventClass() noexcept : BSTEventSink(&kSinkTable)
{}

namespace
{
    constinit Events::Brevanth_TESLoadGameEventClass LoadGameSink{};
}

void RegisterLoadGameSink() { RE::Ops::GameRegisterSink(RE::Ops::GameGetLoadGameEventSource(), &LoadGameSink); }
