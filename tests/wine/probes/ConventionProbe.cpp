// Test DLL that breaks the game's calling convention on purpose, one way per export, so a test can
// show that the simulated game reports each:
//
//   NarrowReadWide()         reads the form-type slot (34, a byte) of the player as if it returned
//                            32 bits -> {"formType": <all 32 bits>}
//   VolatilesAfterCall()     calls the form-type slot of the player with markers in the volatile
//                            registers -> {"rax": …, "rcx": …, "rdx": …, "r8": …, "r9": …,
//                            "r10": …, "r11": …, "xmm0": …, …, "xmm5": …} afterwards (XMM: the
//                            low 64 bits)
//   MisalignedCall()         calls the form lookup (86125) with RSP + 8 not a multiple of 16
//                            -> {"found": <whether the player came back>}
//   ClobberingHook({"register": "RBX"})  hooks the menu-model call at +0x1B with a hook that
//                            overwrites that callee-saved register (RBX, RBP, RSI, RDI, R12-R15,
//                            XMM6-XMM15), or after the game's callee returns leaves the direction
//                            flag set ("DF"), MXCSR rounding toward zero ("MXCSR") or the x87
//                            control word at 64-bit precision ("FPUCW")
//   ThrowingHook()           hooks the menu-model call at +0x1B with a hook that throws
//   SelfCallingHook()        hooks the menu-model call at +0x1B with a hook that calls the site's
//                            callee as it is now: its own stub, so itself, without end
//   Crash()                  writes through a null pointer
//   RegisterChangingSink()   registers a load-game sink whose deleting destructor (slot 0) writes
//                            the whole of RDX, flags and what lies above them, over the sink
//   DestroyPlayer()          calls the deleting destructor (slot 0) of the player's reference

#include "REL/ID.h"
#include "SFSE/Trampoline.h"

#include "GameFacts.h"
#include "Probe.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

extern "C"
{
    // The game's callee the hook at +0x1B calls on to (read by the assembly hook below).
    std::uintptr_t ProbeDisplacedCallee = 0;

    // Each overwrites one callee-saved register, then jumps on to the game's callee.
#define PROBE_CLOBBER(name, overwrite)                                                                                 \
    [[gnu::naked]] void ProbeClobber##name() { asm(overwrite "\n\tjmp *ProbeDisplacedCallee(%rip)"); }
#define PROBE_CLOBBER_GPR(name, reg) PROBE_CLOBBER(name, "movabs $0x0BADBADBADBADBAD, %" reg)
#define PROBE_CLOBBER_XMM(name, reg) PROBE_CLOBBER(name, "pcmpeqd %" reg ", %" reg)
    PROBE_CLOBBER_GPR(RBX, "rbx")
    PROBE_CLOBBER_GPR(RBP, "rbp")
    PROBE_CLOBBER_GPR(RSI, "rsi")
    PROBE_CLOBBER_GPR(RDI, "rdi")
    PROBE_CLOBBER_GPR(R12, "r12")
    PROBE_CLOBBER_GPR(R13, "r13")
    PROBE_CLOBBER_GPR(R14, "r14")
    PROBE_CLOBBER_GPR(R15, "r15")
    PROBE_CLOBBER_XMM(XMM6, "xmm6")
    PROBE_CLOBBER_XMM(XMM7, "xmm7")
    PROBE_CLOBBER_XMM(XMM8, "xmm8")
    PROBE_CLOBBER_XMM(XMM9, "xmm9")
    PROBE_CLOBBER_XMM(XMM10, "xmm10")
    PROBE_CLOBBER_XMM(XMM11, "xmm11")
    PROBE_CLOBBER_XMM(XMM12, "xmm12")
    PROBE_CLOBBER_XMM(XMM13, "xmm13")
    PROBE_CLOBBER_XMM(XMM14, "xmm14")
    PROBE_CLOBBER_XMM(XMM15, "xmm15")

    // Each calls the game's callee, then changes state that MSVC code keeps and returns.
#define PROBE_BREAK_AFTER(name, change)                                                                                \
    [[gnu::naked]] void ProbeClobber##name()                                                                           \
    {                                                                                                                  \
        asm("sub $0x28, %rsp\n\tcall *ProbeDisplacedCallee(%rip)\n\t" change "\n\tadd $0x28, %rsp\n\tret");            \
    }
    PROBE_BREAK_AFTER(DF, "std")
    PROBE_BREAK_AFTER(MXCSR, "stmxcsr (%rsp)\n\txorl $0x6000, (%rsp)\n\tldmxcsr (%rsp)")
    PROBE_BREAK_AFTER(FPUCW, "fnstcw (%rsp)\n\txorw $0x0100, (%rsp)\n\tfldcw (%rsp)")
}

namespace
{
    using json = probe::json;
    using probe::answer;
    using namespace probe::game;

    // Its table pointer is what the deleting destructor overwrites.
    struct Sink
    {
        std::uint64_t table;
    };

    // Wrong on purpose: the flags are 32 bits, the rest of RDX is undefined.
    void* change_sink(Sink* a_self, std::uint64_t a_flags) noexcept
    {
        a_self->table = a_flags;
        return a_self;
    }

    std::uint32_t handle_event(Sink*, const void*, void*) noexcept { return 0; }

    const void* const kSinkTable[] = { reinterpret_cast<const void*>(&change_sink),
        reinterpret_cast<const void*>(&handle_event) };
    Sink g_sink{ reinterpret_cast<std::uintptr_t>(kSinkTable) };

    void* player()
    {
        return *reinterpret_cast<void* const*>(REL::ID{ kPlayerCharacter }.address(REL::AddressKind::data));
    }

    // The hook at +0x1B, which calls on to the site's callee as it was.
    void hook_npc_site(std::uintptr_t a_hook)
    {
        static SFSE::Trampoline trampoline{ "ConventionProbe" };
        const auto site = REL::ID{ kMenuModelSetupID }.address(REL::AddressKind::function) + kNpcCheckSite;
        ProbeDisplacedCallee = probe::call_target(site);
        trampoline.create(64);
        trampoline.write_5branch(site, a_hook);
    }

    void* throwing_hook(void*) { throw std::runtime_error("thrown by a hook"); }

    std::uintptr_t g_hookedSite = 0;

    // Wrong on purpose: the site now leads to this hook's own stub.
    void* self_calling_hook(void* a_npc)
    {
        auto* const callee = reinterpret_cast<void* (*)(void*)>(probe::call_target(g_hookedSite));
        void* const answer = callee(a_npc);
        asm volatile("" ::: "memory");  // no tail call: each call takes its frame
        return answer;
    }
}

PROBE NarrowReadWide(const char*)
{
    using Wide = std::uint32_t (*)(const void*);  // wrong: the slot returns a byte
    const auto* table = *static_cast<const Wide* const*>(player());
    return answer({ { "formType", table[kSlotFormType](player()) } });
}

PROBE VolatilesAfterCall(const char*)
{
    void* self = player();
    const void* slot = (*static_cast<const void* const* const*>(self))[kSlotFormType];
    std::uint64_t after[13]{};
    asm volatile("mov %%rsp, %%rbx\n\t"
                 "and $-16, %%rsp\n\t"
                 "sub $0x20, %%rsp\n\t"
                 "mov %[self], %%rcx\n\t"
                 "mov $0x1111, %%edx\n\t"
                 "mov $0x2222, %%r8d\n\t"
                 "mov $0x3333, %%r9d\n\t"
                 "mov $0x4444, %%r10d\n\t"
                 "mov $0x5555, %%r11d\n\t"
                 "movq %%rdx, %%xmm1\n\t"
                 "movq %%r8, %%xmm2\n\t"
                 "movq %%r9, %%xmm3\n\t"
                 "movq %%r10, %%xmm4\n\t"
                 "movq %%r11, %%xmm5\n\t"
                 "call *%[slot]\n\t"
                 "mov %%rbx, %%rsp\n\t"
                 "mov %%rax, 0x00(%[after])\n\t"
                 "mov %%rcx, 0x08(%[after])\n\t"
                 "mov %%rdx, 0x10(%[after])\n\t"
                 "mov %%r8, 0x18(%[after])\n\t"
                 "mov %%r9, 0x20(%[after])\n\t"
                 "mov %%r10, 0x28(%[after])\n\t"
                 "mov %%r11, 0x30(%[after])\n\t"
                 "movq %%xmm0, 0x38(%[after])\n\t"
                 "movq %%xmm1, 0x40(%[after])\n\t"
                 "movq %%xmm2, 0x48(%[after])\n\t"
                 "movq %%xmm3, 0x50(%[after])\n\t"
                 "movq %%xmm4, 0x58(%[after])\n\t"
                 "movq %%xmm5, 0x60(%[after])"
                 :
                 : [self] "r"(self), [slot] "r"(slot), [after] "r"(after)
                 : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
                 "memory", "cc");
    constexpr const char* kNames[] = { "rax", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3",
        "xmm4", "xmm5" };
    json out = json::object();
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        out[kNames[i]] = after[i];
    }
    return answer(out);
}

PROBE MisalignedCall(const char*)
{
    const auto lookup = REL::ID{ kFormByID }.address(REL::AddressKind::function);
    void* found = nullptr;
    // Aligned to 16, then 0x28 down: the home slots and 8 bytes too many, so the callee starts
    // with RSP + 8 an odd multiple of 8.
    asm volatile(
        "mov %%rsp, %%rbx\n\t"
        "and $-16, %%rsp\n\t"
        "sub $0x28, %%rsp\n\t"
        "call *%[lookup]\n\t"
        "mov %%rbx, %%rsp"
        : "=a"(found)
        : [lookup] "r"(lookup), "c"(kPlayerFormID)
        : "rbx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "memory", "cc");
    return answer({ { "found", found != nullptr } });
}

PROBE ClobberingHook(const char* a_argument)
{
#define PROBE_HOOK(name)                                                                                               \
    {                                                                                                                  \
#name, &ProbeClobber##name                                                                                     \
    }
    static const std::map<std::string, void (*)()> hooks{
        PROBE_HOOK(RBX),
        PROBE_HOOK(RBP),
        PROBE_HOOK(RSI),
        PROBE_HOOK(RDI),
        PROBE_HOOK(R12),
        PROBE_HOOK(R13),
        PROBE_HOOK(R14),
        PROBE_HOOK(R15),
        PROBE_HOOK(XMM6),
        PROBE_HOOK(XMM7),
        PROBE_HOOK(XMM8),
        PROBE_HOOK(XMM9),
        PROBE_HOOK(XMM10),
        PROBE_HOOK(XMM11),
        PROBE_HOOK(XMM12),
        PROBE_HOOK(XMM13),
        PROBE_HOOK(XMM14),
        PROBE_HOOK(XMM15),
        PROBE_HOOK(DF),
        PROBE_HOOK(MXCSR),
        PROBE_HOOK(FPUCW),
    };
    const auto it = hooks.find(probe::parse(a_argument).at("register").get<std::string>());
    if (it == hooks.end()) {
        return answer({ { "error", "no such callee-saved register" } });
    }
    hook_npc_site(reinterpret_cast<std::uintptr_t>(it->second));
    return answer({ { "hooked", true } });
}

PROBE ThrowingHook(const char*)
{
    hook_npc_site(reinterpret_cast<std::uintptr_t>(&throwing_hook));
    return answer({ { "hooked", true } });
}

PROBE SelfCallingHook(const char*)
{
    g_hookedSite = REL::ID{ kMenuModelSetupID }.address(REL::AddressKind::function) + kNpcCheckSite;
    hook_npc_site(reinterpret_cast<std::uintptr_t>(&self_calling_hook));
    return answer({ { "hooked", true } });
}

PROBE Crash(const char*)
{
    static volatile std::uintptr_t nowhere = 0x10;  // hidden from the optimiser, which would trap instead
    *reinterpret_cast<volatile int*>(nowhere) = 1;
    return answer({ { "crashed", false } });
}

PROBE RegisterChangingSink(const char*)
{
    const auto source = reinterpret_cast<void* (*)()>(REL::ID{ kLoadGameSource }.address(REL::AddressKind::function))();
    reinterpret_cast<void (*)(void*, void*)>(REL::ID{ kRegisterSink }.address(REL::AddressKind::function))(
        source, &g_sink);
    return answer({ { "sink", reinterpret_cast<std::uintptr_t>(&g_sink) } });
}

PROBE DestroyPlayer(const char*)
{
    using Destructor = void* (*)(void*, std::uint32_t);
    const auto* table = *static_cast<const Destructor* const*>(player());
    table[kSlotDeletingDestructor](player(), kDestructorFrees);
    return answer({ { "destroyed", true } });
}
