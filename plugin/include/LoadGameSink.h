#pragma once
// The load-game sink: on every game load it forgets the selection and reloads the settings.

#include "RE/Events.h"

namespace Events
{
    // The game calls it through its two-slot table. Only a table pointer, constant-initialised, so it exists before any
    // code runs.
    struct Brevanth_TESLoadGameEventClass : RE::BSTEventSink<TESLoadGameEvent>
    {
        constexpr Brevanth_TESLoadGameEventClass() noexcept;
    };
}

void RegisterLoadGameSink();
