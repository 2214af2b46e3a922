// The symbol table and the game objects' virtual tables in one place. Every function and slot enters through the game's
// thunk (GameEntry.h) and declares its result's width here.

#include "GameOps.h"

#include "GameEntry.h"
#include "Operations.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace sim
{
    namespace game
    {
        // Shared by all worlds, unlike the functions below, which carry their world in their
        // entry: the data symbols publish these same addresses whatever world GameSymbols is
        // given.
        GameReference* playerCharacter = nullptr;
        GameUI* ui = nullptr;
        GameProcessRegistry* processRegistry = nullptr;
        GameLoadedData* loadedData = nullptr;
        GameTypeDescriptor formClassType{ nullptr, nullptr, "form class" };
        GameTypeDescriptor fullNameType{ nullptr, nullptr, "full-name component" };
        GameEventSource loadGameSource{};
    }

    namespace
    {
        // Impl is a template argument, so each operation gets an Entry of its own type-checked
        // signature, and R says how much of the result register is defined. The name shown in
        // faults is built from both parts, such as "game function 86125 (form by ID)".
        template <std::uint64_t Id, Returns R, auto Impl>
        Symbol Function(World& a_world, const char* a_name)
        {
            return { Id,
                EnterThrough(Entry<R, Impl>(fmt::format("game function {} ({})", Id, a_name).c_str(), &a_world)) };
        }

        // Pairs the entry with its index, so the result can go straight into MakeTable's list and
        // the number is written once.
        template <std::size_t Index, Returns R, auto Impl>
        std::pair<std::size_t, const void*> Slot(World& a_world, const char* a_table, const char* a_name)
        {
            return { Index,
                EnterThrough(
                    Entry<R, Impl>(fmt::format("slot {} of a {} ({})", Index, a_table, a_name).c_str(), &a_world)) };
        }

        // Indexed by the Table argument of the templates below, so the order must match the
        // numbers 0 to 3 used in the GameVTables constructor.
        constexpr const char* kTables[] = { "form", "full-name component", "menu", "movie root" };

        // Slots the plugin has no business calling report a fault.
        template <int Table, std::size_t Slot>
        std::uint64_t Trap(World& a_world, const void* a_self)
        {
            a_world.Fault(fmt::format("the plugin called slot {} of a {} ({}), which it has no business calling", Slot,
                kTables[Table], GameOps::Address(a_self)));
            return 0;
        }

        // Makes an entry for each index and keeps only its address, as the place in the expansion
        // already gives the slot. The traps declare a full 64-bit result, so the 0 they return
        // arrives whole, whatever width the caller reads.
        template <int Table, std::size_t Size, std::size_t... Index>
        std::array<const void*, Size> Traps(World& a_world, std::index_sequence<Index...>)
        {
            return { Slot<Index, Returns::qword, &Trap<Table, Index>>(
                a_world, kTables[Table], "not the plugin's to call")
                         .second... };
        }

        // The game's objects are not the plugin's to destroy; the flags come in EDX.
        template <int Table>
        void* DeletingDestructor(World& a_world, void* a_self, std::uint32_t a_flags)
        {
            a_world.Fault(fmt::format("the plugin called the deleting destructor (slot 0, flags {}) of a {} ({}), "
                                      "which is not its to destroy",
                a_flags, kTables[Table], GameOps::Address(a_self)));
            return a_self;
        }

        template <int Table, std::size_t Size>
        std::array<const void*, Size> MakeTable(
            World& a_world, std::initializer_list<std::pair<std::size_t, const void*>> a_slots)
        {
            auto table = Traps<Table, Size>(a_world, std::make_index_sequence<Size>{});
            // This order matters: the destructor replaces the trap in its slot, and the slots
            // given by the caller come last and win over both.
            table[kSlotDeletingDestructor] = Slot<kSlotDeletingDestructor, Returns::qword, &DeletingDestructor<Table>>(
                a_world, kTables[Table], "deleting destructor")
                                                 .second;
            for (const auto& [slot, function] : a_slots) {
                table[slot] = function;
            }
            return table;
        }
    }

    // Building one set makes 201 entries: 192 traps for 96 + 16 + 16 + 64 slots, 4 destructors and
    // 5 named slots. Keep GAME_ENTRY_POOL_SIZE in mind when a table grows. Slots that return bool
    // or an 8-bit type are declared byte, so the caller may rely on AL alone.
    GameVTables::GameVTables(World& a_world) :
        form(MakeTable<0, 96>(a_world,
            {
                Slot<kSlotFormType, Returns::byte, &GameOps::FormType>(a_world, kTables[0], "form type"),
                Slot<kSlotEditorID, Returns::qword, &GameOps::EditorID>(a_world, kTables[0], "editor ID"),
            })),
        fullName(MakeTable<1, 16>(a_world,
            { Slot<kSlotFullName, Returns::qword, &GameOps::ComponentName>(a_world, kTables[1], "display name") })),
        menu(MakeTable<2, 16>(
            a_world, { Slot<kSlotMenuName, Returns::qword, &GameOps::MenuName>(a_world, kTables[2], "menu name") })),
        movieRoot(MakeTable<3, 64>(a_world,
            { Slot<kSlotGetVariable, Returns::byte, &GameOps::GetVariable>(a_world, kTables[3], "get variable") }))
    {}

    // A width here can be narrower than what the operation returns. RefByHandle, InDialogue,
    // RemoveKeyword and AddKeyword return bool but are declared as nothing, so the caller must
    // read the holder or result it passed in, not the register.
    std::vector<Symbol> GameSymbols(World& a_world)
    {
        // Variables bypass the thunk, since they are read and not called. The menu-model function
        // takes this way too: its own address is published, so that offsets such as 0x1B count
        // from its first byte.
        const auto data = [](std::uint64_t a_id, const void* a_variable) { return Symbol{ a_id, a_variable }; };
        return {
            Function<86125, Returns::qword, &GameOps::FormByID>(a_world, "form by ID"),
            Function<198219, Returns::qword, &GameOps::MakeFixedString>(a_world, "make a fixed string"),
            Function<36754, Returns::nothing, &GameOps::ReleaseFixedString>(a_world, "release a fixed string"),
            Function<1870208, Returns::byte, &GameOps::MenuOpen>(a_world, "menu open"),
            Function<72986, Returns::nothing, &GameOps::RefByHandle>(a_world, "reference by handle"),
            Function<35164, Returns::nothing, &GameOps::ReleaseRef>(a_world, "release a reference"),
            Function<108949, Returns::nothing, &GameOps::InDialogue>(a_world, "in dialogue"),
            Function<106562, Returns::float32, &GameOps::Distance>(a_world, "distance"),
            Function<171601, Returns::qword, &GameOps::Race>(a_world, "race"),
            Function<170280, Returns::byte, &GameOps::Teammate>(a_world, "player teammate"),
            Function<80343, Returns::byte, &GameOps::HasKeyword>(a_world, "has keyword"),
            Function<106865, Returns::nothing, &GameOps::RemoveKeyword>(a_world, "remove keyword"),
            Function<106384, Returns::nothing, &GameOps::AddKeyword>(a_world, "add keyword"),
            Function<1868757, Returns::qword, &GameOps::LoadGameSource>(a_world, "load-game event source"),
            Function<34452, Returns::nothing, &GameOps::RegisterSink>(a_world, "register sink"),
            Function<86218, Returns::qword, &GameOps::NativeFullName>(a_world, "native full name"),
            Function<211916, Returns::qword, &GameOps::RuntimeCast>(a_world, "run-time cast"),
            Function<83208, Returns::qword, &GameOps::ExtraData>(a_world, "extra data"),
            Function<178605, Returns::nothing, &GameOps::Lock>(a_world, "lock an extra-data list"),
            Function<178609, Returns::nothing, &GameOps::Unlock>(a_world, "unlock an extra-data list"),
            data(kMenuModelSetupID, reinterpret_cast<const void*>(&SimMenuModelSetUp)),
            data(865059, &game::playerCharacter),
            data(878339, &game::ui),
            data(878338, &game::processRegistry),
            data(825890, &game::loadedData),
            data(786265, &game::formClassType),
            data(786269, &game::fullNameType),
        };
    }
}

// The menu-model function's callees (named entries of GameThunk.S), bound to the world whose model is set up.
extern "C"
{
    // The name has C linkage so that the assembly can refer to it. The world is null at start-up,
    // so BindMenuModelCallees has to run before the menu-model function is called.
    sim::GameEntry SimNpcForMenuModelEntry = sim::Entry<sim::Returns::qword, &sim::GameOps::NpcForMenuModel>(
        "the NPC-base callee of the menu-model function", nullptr);
    // Declared byte: the answer is in AL and the bits above it are garbage, so the menu-model code
    // must not test the wider register.
    sim::GameEntry SimStartMenuAnimationsEntry = sim::Entry<sim::Returns::byte, &sim::GameOps::StartMenuAnimations>(
        "the animation callee of the menu-model function", nullptr);
    // Declared dword, so a -1 arrives as 0xFFFFFFFF in EAX, with no sign extension into the upper
    // half of RAX.
    sim::GameEntry SimCopyWornArmourEntry = sim::Entry<sim::Returns::dword, &sim::GameOps::CopyWornArmour>(
        "the armour callee of the menu-model function", nullptr);
}

namespace sim
{
    // Points the three entries at one world, replacing the one before, so a single world can have
    // its model set up at a time. Passing null unbinds them. The writes are plain and separate, so
    // bind while no menu-model call is running.
    void BindMenuModelCallees(World* a_world) noexcept
    {
        for (auto* entry : { &SimNpcForMenuModelEntry, &SimStartMenuAnimationsEntry, &SimCopyWornArmourEntry }) {
            entry->world = a_world;
        }
    }
}
