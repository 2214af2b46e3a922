/*
 * Walks the open menus for an exact name, skipping null entries and null names; the last match
 * wins, and null means none.
 */
#include "MenuScan.h"

RE::IMenu* FindOpenMenu(const RE::UI& a_ui, std::string_view a_name)
{
    RE::IMenu* found = nullptr;
    for (std::uint32_t i = 0; i < a_ui.GetMenuCount(); ++i) {
        RE::IMenu* menu = a_ui.GetMenuAt(i);
        if (menu == nullptr) {
            continue;
        }
        const char* name = menu->GetMenuName();
        if (name != nullptr && std::string_view{ name } == a_name) {
            found = menu;
        }
    }
    return found;
}
