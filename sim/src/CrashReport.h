#pragma once
// A crash ends the run at once, as it ends the game: the exception code, the faulting address and its module are
// recorded, and the host exits with kCrashExitCode.

#include <windows.h>

namespace sim
{
    class Observer;

    // The host's exit code after a crash or an exception that left a plugin entry point.
    inline constexpr UINT kCrashExitCode = 9;

    // Access violations, illegal instructions and other hardware faults, anywhere in the process from here on.
    void InstallCrashReport(Observer& a_observer);

    // a_escapedFrom names the plugin entry point the exception left, if it did.
    [[noreturn]] void EndRun(const EXCEPTION_RECORD& a_exception, const char* a_escapedFrom);
}
