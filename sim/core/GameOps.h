#pragma once
// The simulated game's functions and variables, reached through the address library, and its objects' virtual tables.

#include "Layout.h"

#include <array>
#include <cstdint>
#include <vector>

// The menu-model function (MenuModel.S): calls at +0x1B, +0xC7 and +0xE9, in that order, to the callees below, which
// are entries of the game's thunk (GameThunk.S). The twin is the same code, never listed in the address library.
extern "C" void SimMenuModelSetUp(sim::MenuModelContext* a_context);
extern "C" void SimMenuModelSetUpTwin(sim::MenuModelContext* a_context);

extern "C" sim::GameBaseForm* SimNpcForMenuModel(sim::GameBaseForm* a_npc);
extern "C" std::uint8_t SimStartMenuAnimations(sim::GameReference* a_actor, sim::GameBaseForm* a_keyword);
extern "C" std::int32_t SimCopyWornArmour(sim::GameReference* a_actor, std::uint64_t a_value);

namespace sim
{
    class World;

    // The call sites inside the menu-model function, in address order.
    inline constexpr std::uint32_t kMenuModelSites[3] = { 0x1B, 0xC7, 0xE9 };
    inline constexpr std::uint64_t kMenuModelSetupID = 138791;

    // The game's variables (cells in the host's image).
    namespace game
    {
        extern GameReference* playerCharacter;
        extern GameUI* ui;
        extern GameProcessRegistry* processRegistry;
        extern GameLoadedData* loadedData;
        extern GameTypeDescriptor formClassType;
        extern GameTypeDescriptor fullNameType;
        extern GameEventSource loadGameSource;
    }

    // One address-library entry the host publishes.
    struct Symbol
    {
        std::uint64_t id;
        const void* address;
    };

    // At the end of the run the event source lets go of its sinks (deleting destructors with the flag that frees).
    void ReleaseLoadGameSinks(World& a_world);

    // Every identifier the plugin uses, with the function or variable it names, acting on a_world.
    [[nodiscard]] std::vector<Symbol> GameSymbols(World& a_world);

    // The world whose model is set up.
    void BindMenuModelCallees(World* a_world) noexcept;

    // Slots the plugin must not call report a fault.
    struct GameVTables
    {
        explicit GameVTables(World& a_world);

        std::array<const void*, 96> form;
        std::array<const void*, 16> fullName;
        std::array<const void*, 16> menu;
        std::array<const void*, 64> movieRoot;
    };
}
