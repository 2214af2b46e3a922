#pragma once
// The fields a scenario may hold, so a misspelt one is refused instead of silently meaning its default
// (docs/scenarios.md lists them; a native test keeps the two alike).

#include "Json.h"

#include <map>
#include <string>

namespace sim
{
    // Throws ScenarioError naming the path of the first unknown field ("unknown field actors[0].inDialog"), a
    // non-object or non-list where one belongs, an unknown event kind, or a 32-bit number that does not fit. Other
    // values are checked where read.
    void CheckFields(const json& a_scenario);

    // Each field's path, true when its value is read whole: "addressLibrary.patch[].at"; a shared shape's under its
    // name ("actor.formId"); an event's as "event modelSetup.count".
    [[nodiscard]] std::map<std::string, bool> FieldPaths();
}
