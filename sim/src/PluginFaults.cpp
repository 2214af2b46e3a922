/*
 * Applies to a freshly loaded plugin the faults its plan asks for: a log file held open, a guarded
 * VirtualProtect, failing memory requests. They are independent of each other, and one that cannot
 * be arranged throws, so that no scenario is played without its fault.
 */
#include "PluginFaults.h"

#include "FailedMemory.h"
#include "LockedSites.h"
#include "Win32Text.h"

#include <windows.h>

#include <fmt/format.h>

#include <filesystem>

namespace sim
{
    namespace
    {
        // Shared with no one to the end of the process, so the plugin cannot open it.
        void HoldLogFile(const std::string& a_displayName)
        {
            wchar_t profile[MAX_PATH]{};
            if (::GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH) == 0) {
                throw ScenarioError("holdLog: the user has no profile folder");
            }
            const auto folder =
                std::filesystem::path(profile) / "Documents" / "My Games" / "Starfield" / "SFSE" / "Logs";
            std::filesystem::create_directories(folder);
            const auto path = folder / Widen(a_displayName + ".log");
            // The handle is not kept: it is never closed here and stays open until the process
            // ends. OPEN_ALWAYS takes a log left by an earlier run as well as a missing one.
            if (::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL, nullptr) == INVALID_HANDLE_VALUE) {
                throw ScenarioError(
                    fmt::format("holdLog: {} cannot be opened (error {})", Narrow(path.wstring()), ::GetLastError()));
            }
        }
    }

    void SetUpPluginFaults(const FaultPlan& a_plan, void* a_module, const std::string& a_name)
    {
        if (a_plan.holdLog) {
            HoldLogFile(a_name);
        }
        // The guard is installed by the condition itself, and only when the plan asks for it.
        if (a_plan.lockedSites && !LockMenuModelSites(a_module)) {
            throw ScenarioError("lockedSites: the plugin imports no VirtualProtect");
        }
        if (a_plan.FailsMemory() && !FailMemoryRequests(a_module, a_plan.failedReservations, a_plan.failedQueries)) {
            throw ScenarioError("failMemory: the plugin imports no VirtualAlloc or no VirtualQuery");
        }
    }
}
