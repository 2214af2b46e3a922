#pragma once
// The scenario's faults: where the extender answers otherwise than the real one, and what the system does to the plugin
// before its load call. Read once from the "extender" object.

#include "Json.h"

namespace sim
{
    struct FaultPlan
    {
        // The extender's answers.
        bool nullLoadInterface{ false };  // SFSEPlugin_Load gets null
        bool refuseListener{ false };     // RegisterListener answers false
        bool noMessaging{ false };        // the query for interface 1 answers null
        bool noTrampoline{ false };       // the query for interface 2 answers null
        bool nullBlock{ false };          // the branch-pool allocation answers null
        bool loadGameMessages{ false };   // a game load sends messages 6 and 7

        // The system around the plugin, set up before its load call.
        bool holdLog{ false };        // another program holds its log open
        bool lockedSites{ false };    // its VirtualProtect refuses the hooked function
        int failedReservations{ 0 };  // its first VirtualAlloc reservations that fail
        int failedQueries{ 0 };       // its first VirtualQuery queries that fail

        [[nodiscard]] bool FailsMemory() const noexcept { return failedReservations > 0 || failedQueries > 0; }
    };

    // a_extender: the scenario's "extender" object (absent fields: no fault).
    [[nodiscard]] FaultPlan ReadFaultPlan(const json& a_extender);
}
