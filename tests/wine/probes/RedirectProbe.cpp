// Test DLL for another mod that redirected the menu-model calls into its own code before Brevanth
// loads ("redirectedIntoModule"): each of its three jumps leads on to the callee the host stores in
// RedirectTargets. Linked at a fixed base within reach of the game's code.

#include <cstdint>

extern "C"
{
    __declspec(dllexport) void* RedirectTargets[3] = {};

    __declspec(dllexport) __attribute__((naked)) void RedirectSite0() { asm("jmp *RedirectTargets(%rip)"); }
    __declspec(dllexport) __attribute__((naked)) void RedirectSite1() { asm("jmp *RedirectTargets+8(%rip)"); }
    __declspec(dllexport) __attribute__((naked)) void RedirectSite2() { asm("jmp *RedirectTargets+16(%rip)"); }
}
