#pragma once
// The binding's own log lines that brevanth-check tells in words, so that the two read one text. Portable.

#include <string_view>

namespace SFSE::log_text
{
    // The extender refused RegisterListener; the sender's name follows.
    inline constexpr std::string_view kListenerRefused = "Failed to register messaging listener for ";
    // An interface reports a newer version than the binding knows.
    inline constexpr std::string_view kInterfaceOutOfDate = "interface definition is out of date";
}
