#pragma once
// Crashes end the run at once, as they end the game: the host records the exception code, the
// faulting address and the module it lies in, and exits with kCrashExitCode.

#include <windows.h>

namespace sim
{
    class Observer;

    // The host's exit code after a crash or an exception that left a plugin entry point.
    inline constexpr UINT kCrashExitCode = 9;

    // Watches for crashes (access violations, illegal instructions and the other hardware faults)
    // anywhere in the process from here on.
    void InstallCrashReport(Observer& a_observer);

    // Records the exception (and a_escapedFrom, the call it left, when it left a plugin entry
    // point) and ends the process.
    [[noreturn]] void EndRun(const EXCEPTION_RECORD& a_exception, const char* a_escapedFrom);
}
