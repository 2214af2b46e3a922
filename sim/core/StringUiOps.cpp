// Fixed strings, menus and Scaleform variables: the string pool, the menu-open test, a menu's
// name slot and the movie root's variable read.

#include "Operations.h"
#include "GameOps.h"

#include <cstring>
#include <memory>

namespace sim
{
    // Plays the game's side of fixed strings, menus and movie variables against the simulated
    // world. A made string lives as a block in liveStrings until it is released, and that table
    // also lets the menu-open test recognise a name before reading it. Apart from the pool read,
    // the operations first count their call in the ledger. Misuse that they detect is recorded
    // there as a fault and answered with a harmless result, so the run goes on.
    std::string_view GameOps::PooledText(const GamePooledString* a_entry)
    {
        // A forwarding entry has no text of its own; the chain may end in null, which reads as
        // empty text.
        while (a_entry != nullptr && (a_entry->flags & kPooledStringForwards) != 0) {
            a_entry = a_entry->forward;
        }
        if (a_entry == nullptr) {
            return {};
        }
        return { reinterpret_cast<const char*>(a_entry) + offsetof(GamePooledString, text), a_entry->length };
    }

    GameFixedString* GameOps::MakeFixedString(
        World& a_world, GameFixedString* a_string, const char* a_text, std::uint64_t a_zero)
    {
        a_world.Calls().Count(Op::makeFixedString);
        ExpectZero(a_world, a_zero, "make a fixed string", 3);
        if (a_string == nullptr || a_text == nullptr) {
            a_world.Fault("make a fixed string: null string object or text");
            return a_string;
        }
        const std::string_view text{ a_text };
        // The block is zero-filled, so the flags stay clear (the entry does not forward) and the
        // spare bytes end the text with a null.
        auto storage = std::make_unique<std::byte[]>(offsetof(GamePooledString, text) + text.size() + 8);
        auto* entry = reinterpret_cast<GamePooledString*>(storage.get());
        entry->length = static_cast<std::uint32_t>(text.size());
        std::memcpy(reinterpret_cast<char*>(entry) + offsetof(GamePooledString, text), text.data(), text.size());
        a_world.Forms().liveStrings.emplace(entry, std::move(storage));
        a_string->entry = entry;
        a_world.Calls().Took(Resource::fixedString);
        return a_string;
    }

    void GameOps::ReleaseFixedString(World& a_world, GameFixedString* a_string)
    {
        a_world.Calls().Count(Op::releaseFixedString);
        if (a_string == nullptr || a_string->entry == nullptr) {
            return;
        }
        // Erasing by address frees the block; an address that is not in the table is a fault, and
        // the string object is left as it was.
        if (a_world.Forms().liveStrings.erase(a_string->entry) == 0) {
            a_world.Fault(fmt::format(
                "release of a fixed string that holds no string of the game ({})", Address(a_string->entry)));
            return;
        }
        // With the entry cleared, a second release of the same object returns early and is not
        // counted as given back twice.
        a_string->entry = nullptr;
        a_world.Calls().Gave(Resource::fixedString);
    }

    bool GameOps::MenuOpen(World& a_world, GameUI* a_ui, const GameFixedString* a_name)
    {
        a_world.Calls().Count(Op::menuOpen);
        if (a_ui == nullptr || a_ui != game::ui) {
            a_world.Fault(fmt::format("menu open: {} is not the game's UI", Address(a_ui)));
            return false;
        }
        // Checked before the text is read, so a stray pointer is never followed.
        if (a_name == nullptr || !a_world.Forms().liveStrings.contains(a_name->entry)) {
            a_world.Fault("menu open: the name is not a fixed string of the game");
            return false;
        }
        const auto name = PooledText(a_name->entry);
        // A scenario's list of open names, even an empty one, replaces the walk over the menu
        // array.
        if (a_world.Menus().openMenuNames) {
            return a_world.Menus().openMenuNames->contains(std::string(name));
        }
        for (std::uint32_t i = 0; i < a_ui->menuCount; ++i) {
            const auto* menu = a_ui->menus[i];
            if (menu != nullptr && menu->info->name == name) {
                return true;
            }
        }
        return false;
    }

    const char* GameOps::MenuName(World& a_world, const GameMenu* a_menu)
    {
        a_world.Calls().Count(Op::menuName);
        return a_menu->info->name.c_str();
    }

    bool GameOps::GetVariable(World& a_world, const GameMovieRoot* a_root, GameValue* a_value, const char* a_path)
    {
        a_world.Calls().Count(Op::getVariable);
        if (a_value == nullptr || a_path == nullptr) {
            a_world.Fault("get variable: null value record or path");
            return false;
        }
        const auto& variables = a_root->info->variables;
        const auto it = variables.find(std::string_view{ a_path });
        // An unknown path is an ordinary "no" without a fault, and the value record stays
        // untouched.
        if (it == variables.end()) {
            return false;
        }
        a_value->type = it->second->tag;
        // For strings the payload is an address inside the world's own variable, so the text is
        // not copied here.
        a_value->payload = it->second->payload;
        return true;
    }
}
