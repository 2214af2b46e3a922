#pragma once
// The system around the scenario's own plugin, as its fault plan sets it up once the DLL is
// loaded and before its load call: its log held open by another program, its VirtualProtect
// refusing the hooked function, its first memory requests failing.

#include "FaultPlan.h"

#include <string>

namespace sim
{
    // a_module: the plugin's HMODULE; a_name: its record's name (its log is named after it).
    void SetUpPluginFaults(const FaultPlan& a_plan, void* a_module, const std::string& a_name);
}
