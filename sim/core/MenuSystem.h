#pragma once
// The world's UI: its menus, their movies and roots, and the roots' variables.

#include "Layout.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sim
{
    // The type tag and payload handed out, and what the payload points into.
    struct VariableValue
    {
        std::uint32_t tag{ 0 };
        std::uint64_t payload{ 0 };
        std::string narrow;
        std::u16string wide;
        const char* inner{ nullptr };  // a managed string's payload points here
    };

    struct MenuInfo
    {
        std::string name;
    };

    struct RootInfo
    {
        std::map<std::string, std::unique_ptr<VariableValue>, std::less<>> variables;
    };

    struct MenuSystem
    {
        std::unique_ptr<GameUI> ui;
        std::vector<GameMenu*> menuArray;  // what the UI lists
        // Set when the scenario sets the menu-open test's answers apart from the UI's menu list.
        std::optional<std::unordered_set<std::string>> openMenuNames;

        std::deque<GameMenu> menus;
        std::deque<GameMovie> movies;
        std::deque<GameMovieRoot> roots;
        std::deque<MenuInfo> menuInfos;
        std::deque<RootInfo> rootInfos;
    };
}
