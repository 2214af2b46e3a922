#pragma once
// The system around the scenario's plugin as its fault plan sets it up after the DLL loads, before its load call.

#include "FaultPlan.h"

#include <string>

namespace sim
{
    // a_module: the plugin's HMODULE; a_name: its record's name (its log is named after it).
    void SetUpPluginFaults(const FaultPlan& a_plan, void* a_module, const std::string& a_name);
}
