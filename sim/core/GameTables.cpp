// The symbol table (every identifier the plugin uses, with the function or variable it names) and
// the tables of virtual functions of the game's objects, in one place. Every function and slot is
// entered through the game's thunk (GameEntry.h) and declares the width of its result here.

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
        // A game function of the symbol table, entered through the thunk.
        template <std::uint64_t Id, Returns R, auto Impl>
        Symbol Function(const char* a_name)
        {
            return { Id, EnterThrough(Entry<R, Impl>(fmt::format("game function {} ({})", Id, a_name).c_str())) };
        }

        // A virtual slot of one of the game's tables, entered through the thunk.
        template <std::size_t Index, Returns R, auto Impl>
        std::pair<std::size_t, const void*> Slot(const char* a_table, const char* a_name)
        {
            return { Index,
                EnterThrough(Entry<R, Impl>(fmt::format("slot {} of a {} ({})", Index, a_table, a_name).c_str())) };
        }

        constexpr const char* kTables[] = { "form", "full-name component", "menu", "movie root" };

        // Slots the plugin has no business calling report a fault.
        template <int Table, std::size_t Slot>
        std::uint64_t Trap(const void* a_self)
        {
            GameOps::W().Fault(fmt::format("the plugin called slot {} of a {} ({}), which it has no business calling",
                Slot, kTables[Table], GameOps::Address(a_self)));
            return 0;
        }

        template <int Table, std::size_t Size, std::size_t... Slot>
        std::array<const void*, Size> Traps(std::index_sequence<Slot...>)
        {
            return { reinterpret_cast<const void*>(&Trap<Table, Slot>)... };
        }

        // The game's objects are not the plugin's to destroy; the flags come in EDX.
        template <int Table>
        void* DeletingDestructor(void* a_self, std::uint32_t a_flags)
        {
            GameOps::W().Fault(fmt::format("the plugin called the deleting destructor (slot 0, flags {}) of a {} ({}), "
                                           "which is not its to destroy",
                a_flags, kTables[Table], GameOps::Address(a_self)));
            return a_self;
        }

        template <int Table, std::size_t Size>
        std::array<const void*, Size> MakeTable(std::initializer_list<std::pair<std::size_t, const void*>> a_slots)
        {
            auto table = Traps<Table, Size>(std::make_index_sequence<Size>{});
            table[kSlotDeletingDestructor] = reinterpret_cast<const void*>(&DeletingDestructor<Table>);
            for (const auto& [slot, function] : a_slots) {
                table[slot] = function;
            }
            return table;
        }
    }

    VTable FormVTable()
    {
        static const auto table = MakeTable<0, 96>({
            Slot<kSlotFormType, Returns::byte, &GameOps::FormType>(kTables[0], "form type"),
            Slot<kSlotEditorID, Returns::qword, &GameOps::EditorID>(kTables[0], "editor ID"),
        });
        return table.data();
    }

    VTable FullNameVTable()
    {
        static const auto table = MakeTable<1, 16>(
            { Slot<kSlotFullName, Returns::qword, &GameOps::ComponentName>(kTables[1], "display name") });
        return table.data();
    }

    VTable MenuVTable()
    {
        static const auto table =
            MakeTable<2, 16>({ Slot<kSlotMenuName, Returns::qword, &GameOps::MenuName>(kTables[2], "menu name") });
        return table.data();
    }

    VTable MovieRootVTable()
    {
        static const auto table = MakeTable<3, 64>(
            { Slot<kSlotGetVariable, Returns::byte, &GameOps::GetVariable>(kTables[3], "get variable") });
        return table.data();
    }

    std::vector<Symbol> GameSymbols()
    {
        const auto data = [](std::uint64_t a_id, const void* a_variable) { return Symbol{ a_id, a_variable }; };
        return {
            Function<86125, Returns::qword, &GameOps::FormByID>("form by ID"),
            Function<198219, Returns::qword, &GameOps::MakeFixedString>("make a fixed string"),
            Function<36754, Returns::nothing, &GameOps::ReleaseFixedString>("release a fixed string"),
            Function<1870208, Returns::byte, &GameOps::MenuOpen>("menu open"),
            Function<72986, Returns::nothing, &GameOps::RefByHandle>("reference by handle"),
            Function<35164, Returns::nothing, &GameOps::ReleaseRef>("release a reference"),
            Function<108949, Returns::nothing, &GameOps::InDialogue>("in dialogue"),
            Function<106562, Returns::float32, &GameOps::Distance>("distance"),
            Function<171601, Returns::qword, &GameOps::Race>("race"),
            Function<170280, Returns::byte, &GameOps::Teammate>("player teammate"),
            Function<80343, Returns::byte, &GameOps::HasKeyword>("has keyword"),
            Function<106865, Returns::nothing, &GameOps::RemoveKeyword>("remove keyword"),
            Function<106384, Returns::nothing, &GameOps::AddKeyword>("add keyword"),
            Function<1868757, Returns::qword, &GameOps::LoadGameSource>("load-game event source"),
            Function<34452, Returns::nothing, &GameOps::RegisterSink>("register sink"),
            Function<86218, Returns::qword, &GameOps::NativeFullName>("native full name"),
            Function<211916, Returns::qword, &GameOps::RuntimeCast>("run-time cast"),
            Function<83208, Returns::qword, &GameOps::ExtraData>("extra data"),
            Function<178605, Returns::nothing, &GameOps::Lock>("lock an extra-data list"),
            Function<178609, Returns::nothing, &GameOps::Unlock>("unlock an extra-data list"),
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

// The descriptors of the menu-model function's callees (named entries of GameThunk.S).
extern "C"
{
    sim::GameEntry SimNpcForMenuModelEntry = sim::Entry<sim::Returns::qword, &sim::GameOps::NpcForMenuModel>(
        "the NPC-base callee of the menu-model function");
    sim::GameEntry SimStartMenuAnimationsEntry = sim::Entry<sim::Returns::byte, &sim::GameOps::StartMenuAnimations>(
        "the animation callee of the menu-model function");
    sim::GameEntry SimCopyWornArmourEntry =
        sim::Entry<sim::Returns::dword, &sim::GameOps::CopyWornArmour>("the armour callee of the menu-model function");
}
