/*
 * Copies the fault settings of a scenario's JSON object into a plan, where a setting that is
 * absent means no fault.
 */
#include "FaultPlan.h"

namespace sim
{
    FaultPlan ReadFaultPlan(const json& a_extender)
    {
        FaultPlan plan;
        plan.nullLoadInterface = Get<bool>(a_extender, "nullLoadInterface", false);
        plan.refuseListener = Get<bool>(a_extender, "refuseListener", false);
        plan.noMessaging = Get<bool>(a_extender, "noMessaging", false);
        plan.noTrampoline = Get<bool>(a_extender, "noTrampoline", false);
        plan.nullBlock = Get<bool>(a_extender, "nullBlock", false);
        plan.loadGameMessages = Get<bool>(a_extender, "loadGameMessages", false);
        plan.holdLog = Get<bool>(a_extender, "holdLog", false);
        plan.lockedSites = Get<bool>(a_extender, "lockedSites", false);
        // The two counts sit in a nested object. When it is absent, an empty object takes its
        // place, so both counts become 0 and FailsMemory answers false.
        const json failMemory = Get<json>(a_extender, "failMemory", json::object());
        plan.failedReservations = static_cast<int>(GetU64(failMemory, "reservations", 0));
        plan.failedQueries = static_cast<int>(GetU64(failMemory, "queries", 0));
        return plan;
    }
}
