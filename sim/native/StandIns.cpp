// The native build's stand-ins for the shell's assembly, so all of core/ runs in unit tests: game entries are the
// host's functions themselves (no thunk, no checks), a call into the plugin is a plain call, and the menu-model
// function calls its three callees in order as MenuModel.S does.

#include "GameEntry.h"
#include "GameOps.h"
#include "GuardedCall.h"
#include "Operations.h"

#include <cstddef>

namespace sim
{
    const void* EnterThrough(const GameEntry& a_entry) { return a_entry.impl; }

    std::uint64_t CallPlugin(
        World&, const char*, const void* a_target, std::initializer_list<PluginArgument> a_arguments)
    {
        std::uint64_t values[4]{};
        std::size_t count = 0;
        for (const auto& argument : a_arguments) {
            values[count++] = argument.narrow ? static_cast<std::uint32_t>(argument.value) : argument.value;
        }
        // At most four integer or pointer arguments; on x86-64 the unused ones are registers the callee ignores.
        using Target = std::uint64_t (*)(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);
        return reinterpret_cast<Target>(const_cast<void*>(a_target))(values[0], values[1], values[2], values[3]);
    }
}

namespace
{
    void SetUp(sim::MenuModelContext* a_context)
    {
        auto& world = *a_context->world;
        a_context->npcResult = sim::GameOps::NpcForMenuModel(world, a_context->playerBase);
        a_context->animationResult = sim::GameOps::StartMenuAnimations(world, a_context->menuActor, a_context->keyword);
        a_context->armourResult = sim::GameOps::CopyWornArmour(world, a_context->playerActor, a_context->value);
    }
}

extern "C" void SimMenuModelSetUp(sim::MenuModelContext* a_context) { SetUp(a_context); }

extern "C" void SimMenuModelSetUpTwin(sim::MenuModelContext* a_context) { SetUp(a_context); }
