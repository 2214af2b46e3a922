// Fixed strings, menus and Scaleform variables: the string pool, the menu-open test, a menu's
// name slot and the movie root's variable read.

#include "Operations.h"
#include "GameOps.h"

#include <cstring>
#include <memory>

namespace sim
{
    std::string_view GameOps::PooledText(const GamePooledString* a_entry)
    {
        while (a_entry != nullptr && (a_entry->flags & kPooledStringForwards) != 0) {
            a_entry = a_entry->forward;
        }
        if (a_entry == nullptr) {
            return {};
        }
        return { reinterpret_cast<const char*>(a_entry) + offsetof(GamePooledString, text), a_entry->length };
    }

    GameFixedString* GameOps::MakeFixedString(GameFixedString* a_string, const char* a_text, std::uint64_t a_zero)
    {
        auto& w = W();
        w.Calls().Count(Op::makeFixedString);
        ExpectZero(a_zero, "make a fixed string", 3);
        if (a_string == nullptr || a_text == nullptr) {
            w.Fault("make a fixed string: null string object or text");
            return a_string;
        }
        const std::string_view text{ a_text };
        auto storage = std::make_unique<std::byte[]>(offsetof(GamePooledString, text) + text.size() + 8);
        auto* entry = reinterpret_cast<GamePooledString*>(storage.get());
        entry->length = static_cast<std::uint32_t>(text.size());
        std::memcpy(reinterpret_cast<char*>(entry) + offsetof(GamePooledString, text), text.data(), text.size());
        w.Forms().liveStrings.emplace(entry, std::move(storage));
        a_string->entry = entry;
        w.Calls().Took(Resource::fixedString);
        return a_string;
    }

    void GameOps::ReleaseFixedString(GameFixedString* a_string)
    {
        auto& w = W();
        w.Calls().Count(Op::releaseFixedString);
        if (a_string == nullptr || a_string->entry == nullptr) {
            return;
        }
        if (w.Forms().liveStrings.erase(a_string->entry) == 0) {
            w.Fault(fmt::format(
                "release of a fixed string that holds no string of the game ({})", Address(a_string->entry)));
            return;
        }
        a_string->entry = nullptr;
        w.Calls().Gave(Resource::fixedString);
    }

    bool GameOps::MenuOpen(GameUI* a_ui, const GameFixedString* a_name)
    {
        auto& w = W();
        w.Calls().Count(Op::menuOpen);
        if (a_ui == nullptr || a_ui != game::ui) {
            w.Fault(fmt::format("menu open: {} is not the game's UI", Address(a_ui)));
            return false;
        }
        if (a_name == nullptr || !w.Forms().liveStrings.contains(a_name->entry)) {
            w.Fault("menu open: the name is not a fixed string of the game");
            return false;
        }
        const auto name = PooledText(a_name->entry);
        if (w.Menus().openMenuNames) {
            return w.Menus().openMenuNames->contains(std::string(name));
        }
        for (std::uint32_t i = 0; i < a_ui->menuCount; ++i) {
            const auto* menu = a_ui->menus[i];
            if (menu != nullptr && menu->info->name == name) {
                return true;
            }
        }
        return false;
    }

    const char* GameOps::MenuName(const GameMenu* a_menu)
    {
        W().Calls().Count(Op::menuName);
        return a_menu->info->name.c_str();
    }

    bool GameOps::GetVariable(const GameMovieRoot* a_root, GameValue* a_value, const char* a_path)
    {
        auto& w = W();
        w.Calls().Count(Op::getVariable);
        if (a_value == nullptr || a_path == nullptr) {
            w.Fault("get variable: null value record or path");
            return false;
        }
        const auto& variables = a_root->info->variables;
        const auto it = variables.find(std::string_view{ a_path });
        if (it == variables.end()) {
            return false;
        }
        a_value->type = it->second->tag;
        a_value->payload = it->second->payload;
        return true;
    }
}
