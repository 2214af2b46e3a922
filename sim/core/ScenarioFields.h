#pragma once
// The fields a scenario may hold, so that a misspelt one is refused instead of silently meaning
// its default (docs/scenarios.md lists them; a native test holds the two alike).

#include "Json.h"

#include <map>
#include <string>

namespace sim
{
    // Throws ScenarioError naming the path of the first field unknown where it stands
    // ("unknown field actors[0].inDialog"), of an object or a list that is none, of an event of
    // no known kind and of a number the host reads as 32 bits that does not fit. Every other
    // value is checked where it is read.
    void CheckFields(const json& a_scenario);

    // Every field, by its path, with whether its value is read whole (true) or is an object or a
    // list of fields (false): "addressLibrary.patch[].at"; the fields of a shape several places
    // share under the shape's name ("actor.formId", "menu.name", "value.type"); an event's as
    // "event modelSetup.count".
    [[nodiscard]] std::map<std::string, bool> FieldPaths();
}
