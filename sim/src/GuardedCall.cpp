// The C++ side of the guarded caller: the canaries, the check of a snapshot, the escape handler.

#include "GuardedCall.h"

#include "CrashReport.h"
#include "GameEntryLayout.h"
#include "GuardedCallLayout.h"
#include "World.h"

#include <windows.h>

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
    // The record one call shares with the assembly: the target and arguments go in, the result or
    // the exception code comes out.
    struct GuardedCallFrame
    {
        const void* target;
        std::uint64_t arguments[4];
        const char* caller;
        std::uint64_t result;
        // 1 when an escaping exception is to be caught and reported to the caller, 0 when it goes
        // to EndRun.
        std::uint64_t catches;
        // The code of the caught exception; 0 means the call returned normally.
        std::uint64_t caught;
        sim::World* world;
    };
    // The assembly finds the fields by these constants, so a field moved on one side alone must
    // stop the build.
    static_assert(offsetof(GuardedCallFrame, target) == GUARDED_CALL_TARGET);
    static_assert(offsetof(GuardedCallFrame, arguments) == GUARDED_CALL_ARGS);
    static_assert(offsetof(GuardedCallFrame, caller) == GUARDED_CALL_CALLER);
    static_assert(offsetof(GuardedCallFrame, result) == GUARDED_CALL_RESULT);
    static_assert(offsetof(GuardedCallFrame, catches) == GUARDED_CALL_CATCHES);
    static_assert(offsetof(GuardedCallFrame, caught) == GUARDED_CALL_CAUGHT);
    static_assert(offsetof(GuardedCallFrame, world) == GUARDED_CALL_WORLD);
    static_assert(sizeof(GuardedCallFrame) == GUARDED_CALL_SIZE);

    // In the order of the snapshot, general registers first: the check below turns an index here
    // into an offset there.
    constexpr const char* kRegisters[CANARY_GPRS + CANARY_XMMS] = {
        "RBX",
        "RBP",
        "RSI",
        "RDI",
        "R12",
        "R13",
        "R14",
        "R15",
        "XMM6",
        "XMM7",
        "XMM8",
        "XMM9",
        "XMM10",
        "XMM11",
        "XMM12",
        "XMM13",
        "XMM14",
        "XMM15",
    };

    // A distinct value for every 8 bytes, none of them a plausible pointer or small number.
    constexpr std::array<std::uint64_t, CANARY_BYTES / 8> MakeCanaries()
    {
        std::array<std::uint64_t, CANARY_BYTES / 8> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The index goes into two 16-bit gaps of the pattern: the first value is
            // 0xCA9A00015EED0001, the second 0xCA9A00025EED0002. Both halves differ from one value
            // to the next, so a register restored only in part, or from another's slot, shows up.
            values[i] = 0xCA9A'0000'5EED'0000 | (i + 1) << 32 | (i + 1);
        }
        return values;
    }
}

extern "C"
{
    // A constexpr object has internal linkage by default; the extern declaration before it makes
    // the symbol visible to the assembly.
    extern const std::array<std::uint64_t, CANARY_BYTES / 8> SimCanaries;
    constexpr std::array<std::uint64_t, CANARY_BYTES / 8> SimCanaries = MakeCanaries();
    // What MSVC code runs with: every exception masked, round to nearest; 53-bit x87 precision.
    extern const std::uint32_t SimMsvcMxcsr;
    constexpr std::uint32_t SimMsvcMxcsr = 0x1F80;
    extern const std::uint16_t SimMsvcFpuControl;
    constexpr std::uint16_t SimMsvcFpuControl = 0x027F;

    void SimGuardedCall(GuardedCallFrame* a_frame);
    // Where an exception caught by a frame of SimGuardedCall resumes (GuardedCall.S).
    void SimGuardedCallCaught();

    // 1 when every callee-saved register of a_snapshot (laid out as SimCanaries) holds its canary, the direction flag
    // is clear, and MXCSR's control bits and the x87 control word are MSVC's; else reports each fault and answers 0.
    int SimCanariesKept(const std::uint8_t* a_snapshot, const char* a_caller, sim::World* a_world)
    {
        constexpr std::uint64_t kDirectionFlag = 0x400;
        constexpr std::uint32_t kMxcsrStatusBits = 0x3F;  // the exception flags, volatile
        std::uint64_t flags = 0;
        std::uint32_t mxcsr = 0;
        std::uint16_t control = 0;
        std::memcpy(&flags, a_snapshot + SNAPSHOT_RFLAGS, sizeof(flags));
        std::memcpy(&mxcsr, a_snapshot + SNAPSHOT_MXCSR, sizeof(mxcsr));
        std::memcpy(&control, a_snapshot + SNAPSHOT_FPU_CONTROL, sizeof(control));
        int kept = 1;
        if ((flags & kDirectionFlag) != 0) {
            a_world->Fault(fmt::format("{} left the direction flag set", a_caller));
            kept = 0;
        }
        // Status flags may change freely: 0x1FA0 masks to 0x1F80 and passes, while 0x1FC0 keeps
        // its bit 6 and is reported.
        if ((mxcsr & ~kMxcsrStatusBits) != SimMsvcMxcsr) {
            a_world->Fault(fmt::format("{} changed the control bits of MXCSR from 0x{:04X} to 0x{:04X}", a_caller,
                SimMsvcMxcsr, mxcsr & ~kMxcsrStatusBits));
            kept = 0;
        }
        if (control != SimMsvcFpuControl) {
            a_world->Fault(fmt::format(
                "{} changed the x87 control word from 0x{:04X} to 0x{:04X}", a_caller, SimMsvcFpuControl, control));
            kept = 0;
        }
        // Broken registers are gathered into one fault, such as "RBX, R12", instead of one each.
        std::string broken;
        const auto* canaries = reinterpret_cast<const std::uint8_t*>(SimCanaries.data());
        for (std::size_t i = 0; i < std::size(kRegisters); ++i) {
            // General registers take 8 bytes each, so R12 at index 4 is compared at offset 32. XMM
            // registers take 16 each, counted from CANARY_XMM_OFFSET, and are compared in full.
            const std::size_t offset = i < CANARY_GPRS ? i * 8 : CANARY_XMM_OFFSET + (i - CANARY_GPRS) * 16;
            const std::size_t size = i < CANARY_GPRS ? 8 : 16;
            if (std::memcmp(a_snapshot + offset, canaries + offset, size) != 0) {
                broken += broken.empty() ? kRegisters[i] : std::string(", ") + kRegisters[i];
            }
        }
        if (broken.empty()) {
            return kept;
        }
        a_world->Fault(fmt::format("{} did not preserve the callee-saved {}", a_caller, broken));
        return 0;
    }

    // The language handler of SimGuardedCall's frame: an exception that got here left the plugin's function unhandled.
    EXCEPTION_DISPOSITION SimGuardedCallEscape(EXCEPTION_RECORD* a_exception, void* a_establisherFrame, CONTEXT*, void*)
    {
        // The handler is called again for this same frame while RtlUnwind runs; it must then stand
        // aside, or it would start a second unwind.
        if ((a_exception->ExceptionFlags & EXCEPTION_UNWINDING) != 0) {
            return ExceptionContinueSearch;
        }
        // The assembly keeps the pointer to the call's record in a fixed slot of its stack frame,
        // the only way to reach it from here.
        auto* frame = *reinterpret_cast<GuardedCallFrame* const*>(
            static_cast<std::uint8_t*>(a_establisherFrame) + GUARDED_CALL_FRAME_SLOT);
        if (frame->catches == 0) {
            sim::EndRun(*a_exception, frame->caller);
        }
        // Stored before the unwind, since control does not come back here afterwards.
        frame->caught = a_exception->ExceptionCode;
        ::RtlUnwind(a_establisherFrame, reinterpret_cast<void*>(&SimGuardedCallCaught), a_exception, nullptr);
        return ExceptionContinueSearch;  // never reached: the unwind resumes in SimGuardedCall
    }
}

namespace
{
    // A count and not a flag, so that a catching call nested in another does not clear the state
    // of the outer one when it ends. It is per thread, as each call runs on its caller's thread.
    thread_local int t_catchingCalls = 0;

    GuardedCallFrame Call(sim::World& a_world, const char* a_caller, const void* a_target,
        std::initializer_list<sim::PluginArgument> a_arguments, bool a_catches)
    {
        // The record has room for four arguments; a fifth would be written past the array.
        if (a_arguments.size() > 4) {
            throw std::logic_error("the guarded caller passes at most four arguments");
        }
        GuardedCallFrame frame{ a_target, {}, a_caller, 0, a_catches ? 1u : 0u, 0, &a_world };
        std::uint64_t* out = frame.arguments;
        for (const auto& argument : a_arguments) {
            // The Windows x64 convention leaves the upper half of a 32-bit argument undefined. A
            // narrow 5 therefore arrives with 5 in its low half and garbage above, which exposes a
            // callee that reads all 64 bits.
            constexpr std::uint64_t kHigh = static_cast<std::uint64_t>(GAME_GARBAGE) & 0xFFFF'FFFF'0000'0000;
            *out++ = argument.narrow ? (kHigh | (argument.value & 0xFFFF'FFFF)) : argument.value;
        }
        // Unused argument places get garbage too, so a callee that reads more parameters than it
        // was given does not find a handy zero.
        for (; out != std::end(frame.arguments); ++out) {
            *out = GAME_GARBAGE;
        }
        t_catchingCalls += a_catches ? 1 : 0;
        SimGuardedCall(&frame);
        // Reached after a caught exception as well, because the unwind resumes inside
        // SimGuardedCall, which then returns here.
        t_catchingCalls -= a_catches ? 1 : 0;
        return frame;
    }
}

namespace sim
{
    std::uint64_t CallPlugin(
        World& a_world, const char* a_caller, const void* a_target, std::initializer_list<PluginArgument> a_arguments)
    {
        return Call(a_world, a_caller, a_target, a_arguments, false).result;
    }

    CaughtCall CallPluginCatching(
        World& a_world, const char* a_caller, const void* a_target, std::initializer_list<PluginArgument> a_arguments)
    {
        const auto frame = Call(a_world, a_caller, a_target, a_arguments, true);
        // After a caught exception the result is forced to 0, so callers must look at the code to
        // tell that from a function that returned 0. The code was a 32-bit value when stored, so
        // the cast loses nothing.
        return { frame.caught == 0 ? frame.result : 0, static_cast<std::uint32_t>(frame.caught) };
    }

    bool InCatchingCall() noexcept { return t_catchingCalls > 0; }
}
