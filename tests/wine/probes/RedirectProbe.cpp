// Test DLL standing for another mod that has redirected the menu-model function's calls into its
// own code before Brevanth loads: the host loads it for menuModel.sites "redirectedIntoModule" and
// points a site's call at one of its three jumps, each leading on to the game's callee the host
// stores in RedirectTargets. Linked at a fixed base within reach of the game's code.

#include <cstdint>

extern "C"
{
    __declspec(dllexport) void* RedirectTargets[3] = {};

    __declspec(dllexport) __attribute__((naked)) void RedirectSite0() { asm("jmp *RedirectTargets(%rip)"); }
    __declspec(dllexport) __attribute__((naked)) void RedirectSite1() { asm("jmp *RedirectTargets+8(%rip)"); }
    __declspec(dllexport) __attribute__((naked)) void RedirectSite2() { asm("jmp *RedirectTargets+16(%rip)"); }
}
