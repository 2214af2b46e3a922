#pragma once
// Calls from the game into the plugin, as hostile as MSVC's x64 convention allows: canaries in the callee-saved
// registers (RBX, RBP, RSI, RDI, R12-R15, XMM6-XMM15) must come back unchanged, bits above a 32-bit argument are
// garbage, and no C++ handler of the host stands between: an exception that leaves the callee ends the run as a crash.

#include <cstdint>
#include <initializer_list>

namespace sim
{
    class World;

    struct PluginArgument
    {
        // Implicit, so a call lists its arguments as they are.
        PluginArgument(const void* a_pointer) : value(reinterpret_cast<std::uintptr_t>(a_pointer)) {}
        PluginArgument(std::uint64_t a_value) : value(a_value) {}

        // A 32-bit argument: only its low half is defined.
        [[nodiscard]] static PluginArgument Narrow(std::uint32_t a_value) { return PluginArgument{ a_value, true }; }

        std::uint64_t value;
        bool narrow{ false };

    private:
        PluginArgument(std::uint64_t a_value, bool a_narrow) : value(a_value), narrow(a_narrow) {}
    };

    // At most four integer or pointer arguments; answers RAX. A canary not given back is a fault of a_world naming
    // a_caller.
    std::uint64_t CallPlugin(
        World& a_world, const char* a_caller, const void* a_target, std::initializer_list<PluginArgument> a_arguments);

    // As the extender makes its load call: a structured exception that leaves a_target is caught, and its code answered
    // instead of RAX.
    struct CaughtCall
    {
        std::uint64_t result{ 0 };
        std::uint32_t exception{ 0 };  // 0: the call returned
    };
    CaughtCall CallPluginCatching(
        World& a_world, const char* a_caller, const void* a_target, std::initializer_list<PluginArgument> a_arguments);

    // A crash on this thread is then the caller's to catch.
    [[nodiscard]] bool InCatchingCall() noexcept;
}

// Shared with the game's code in assembly (GuardedCall.S).
extern "C"
{
    // Clobbers RAX only.
    void SimSeedCanaries();
    // A fault of a_world for each callee-saved register that holds no canary; then seeds them again.
    void SimCheckCanaries(const char* a_caller, sim::World* a_world);
}
