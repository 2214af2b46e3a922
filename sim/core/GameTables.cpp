// The symbol table (every identifier the plugin uses, with the function or variable it names) and
// the tables of virtual functions of the game's objects, in one place.

#include "GameOps.h"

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
        template <class F>
        const void* Fn(F* a_function)
        {
            return reinterpret_cast<const void*>(a_function);
        }

        // Slots the plugin has no business calling report a fault.
        template <int Table, std::size_t Slot>
        std::uint64_t Trap(const void* a_self)
        {
            static constexpr const char* kTables[] = { "form", "full-name component", "menu", "movie root" };
            GameOps::W().Fault(fmt::format("the plugin called slot {} of a {} ({}), which it has no business calling", Slot, kTables[Table],
                GameOps::Address(a_self)));
            return 0;
        }

        template <int Table, std::size_t Size, std::size_t... Slot>
        std::array<const void*, Size> Traps(std::index_sequence<Slot...>)
        {
            return { reinterpret_cast<const void*>(&Trap<Table, Slot>)... };
        }

        template <int Table, std::size_t Size>
        std::array<const void*, Size> MakeTable(std::initializer_list<std::pair<std::size_t, const void*>> a_slots)
        {
            auto table = Traps<Table, Size>(std::make_index_sequence<Size>{});
            for (const auto& [slot, function] : a_slots) {
                table[slot] = function;
            }
            return table;
        }
    }

    VTable FormVTable()
    {
        static const auto table = MakeTable<0, 96>({ { kSlotFormType, Fn(&GameOps::FormType) }, { kSlotEditorID, Fn(&GameOps::EditorID) } });
        return table.data();
    }

    VTable FullNameVTable()
    {
        static const auto table = MakeTable<1, 16>({ { kSlotFullName, Fn(&GameOps::ComponentName) } });
        return table.data();
    }

    VTable MenuVTable()
    {
        static const auto table = MakeTable<2, 16>({ { kSlotMenuName, Fn(&GameOps::MenuName) } });
        return table.data();
    }

    VTable MovieRootVTable()
    {
        static const auto table = MakeTable<3, 64>({ { kSlotGetVariable, Fn(&GameOps::GetVariable) } });
        return table.data();
    }

    std::vector<Symbol> GameSymbols()
    {
        return {
            { 86125, Fn(&GameOps::FormByID) },
            { 198219, Fn(&GameOps::MakeFixedString) },
            { 36754, Fn(&GameOps::ReleaseFixedString) },
            { 1870208, Fn(&GameOps::MenuOpen) },
            { 72986, Fn(&GameOps::RefByHandle) },
            { 35164, Fn(&GameOps::ReleaseRef) },
            { 108949, Fn(&GameOps::InDialogue) },
            { 106562, Fn(&GameOps::Distance) },
            { 171601, Fn(&GameOps::Race) },
            { 170280, Fn(&GameOps::Teammate) },
            { 80343, Fn(&GameOps::HasKeyword) },
            { 106865, Fn(&GameOps::RemoveKeyword) },
            { 106384, Fn(&GameOps::AddKeyword) },
            { 1868757, Fn(&GameOps::LoadGameSource) },
            { 34452, Fn(&GameOps::RegisterSink) },
            { 86218, Fn(&GameOps::NativeFullName) },
            { 211916, Fn(&GameOps::RuntimeCast) },
            { 83208, Fn(&GameOps::ExtraData) },
            { 178605, Fn(&GameOps::Lock) },
            { 178609, Fn(&GameOps::Unlock) },
            { kMenuModelID, Fn(&SimMenuModelSetUp) },
            { 865059, &game::playerCharacter },
            { 878339, &game::ui },
            { 878338, &game::processRegistry },
            { 825890, &game::loadedData },
            { 786265, &game::formClassType },
            { 786269, &game::fullNameType },
        };
    }
}
