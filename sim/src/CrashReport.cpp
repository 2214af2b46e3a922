/*
 * Turns the first sight of a fatal hardware exception into observations, a line on stderr and the
 * end of the process. A vectored handler sees exceptions before any frame-based handler and passes
 * on the ones that are no crash. EndRun does the reporting, called by the handler, by the reporter
 * thread after a stack overflow, or with the name of the entry point an exception left.
 */
#include "CrashReport.h"

#include "GuardedCall.h"
#include "ModuleOf.h"
#include "Observer.h"

#include <fmt/format.h>

#include <cstdio>
#include <string>

namespace sim
{
    namespace
    {
        // Null until InstallCrashReport has run; EndRun then writes to stderr alone.
        Observer* g_observer = nullptr;

        // A stack overflow leaves its thread too little stack to write the report: the thread
        // hands the exception to a reporter thread and waits there for the end.
        EXCEPTION_RECORD g_overflow{};
        HANDLE g_overflowed = nullptr;

        DWORD WINAPI ReportOverflow(void*)
        {
            ::WaitForSingleObject(g_overflowed, INFINITE);
            EndRun(g_overflow, nullptr);
        }

        bool IsCrash(DWORD a_code)
        {
            // Software exceptions, such as a C++ throw, fall to the default and go on to their own
            // handlers.
            switch (a_code) {
            case EXCEPTION_ACCESS_VIOLATION:
            case EXCEPTION_IN_PAGE_ERROR:
            case EXCEPTION_ILLEGAL_INSTRUCTION:
            case EXCEPTION_PRIV_INSTRUCTION:
            case EXCEPTION_INT_DIVIDE_BY_ZERO:
            case EXCEPTION_INT_OVERFLOW:
            case EXCEPTION_STACK_OVERFLOW:
            case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            case EXCEPTION_DATATYPE_MISALIGNMENT:
            case EXCEPTION_BREAKPOINT:
                return true;
            default:
                return false;
            }
        }

        LONG CALLBACK OnException(EXCEPTION_POINTERS* a_pointers)
        {
            if (a_pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
                // The record is copied before the event is set, because the reporter reads it as
                // soon as it wakes. This thread then sleeps until the process ends.
                g_overflow = *a_pointers->ExceptionRecord;
                ::SetEvent(g_overflowed);
                ::Sleep(INFINITE);
            }
            // Inside the extender's load call a crash is the extender's to catch.
            if (IsCrash(a_pointers->ExceptionRecord->ExceptionCode) && !InCatchingCall()) {
                EndRun(*a_pointers->ExceptionRecord, nullptr);
            }
            return EXCEPTION_CONTINUE_SEARCH;
        }
    }

    void InstallCrashReport(Observer& a_observer)
    {
        g_observer = &a_observer;
        // The event must exist before the reporter thread waits on it and before the handler can
        // set it.
        g_overflowed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::CloseHandle(::CreateThread(nullptr, 0, &ReportOverflow, nullptr, 0, nullptr));
        ::AddVectoredExceptionHandler(1, &OnException);
    }

    void EndRun(const EXCEPTION_RECORD& a_exception, const char* a_escapedFrom)
    {
        const auto code = Hex(a_exception.ExceptionCode);
        const auto address = Hex(reinterpret_cast<std::uintptr_t>(a_exception.ExceptionAddress));
        const auto module = ModuleOf(a_exception.ExceptionAddress);
        // Gives the file name plus the offset into the module, or the bare address when the
        // address lies in no module.
        const auto where = module ? fmt::format("{}+{}", module->file, Hex(module->offset)) : address;
        json crash{ { "code", code }, { "address", address }, { "module", module ? json(module->file) : json(nullptr) },
            { "offset", module ? json(Hex(module->offset)) : json(nullptr) } };
        std::string text = fmt::format("crash: exception {} at {}", code, where);
        if (a_escapedFrom != nullptr) {
            crash["escapedFrom"] = a_escapedFrom;
            text = fmt::format("exception {} (raised at {}) left {}", code, where, a_escapedFrom);
        }
        if (g_observer != nullptr) {
            g_observer->Write("fault", { { "text", text } });
            g_observer->Write("crash", crash);
        }
        std::fprintf(stderr, "SimHost: %s\n", text.c_str());
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), kCrashExitCode);
        ::ExitProcess(kCrashExitCode);
    }
}
