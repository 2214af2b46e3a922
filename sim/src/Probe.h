#pragma once
// A probe: a test DLL in the game folder whose function F(const char*) -> const char* runs inside
// the game process and answers a text.

#include "Json.h"

namespace sim
{
    // a_event: {"dll": "X.dll", "function": "F", "argument": "text"}.
    [[nodiscard]] json RunProbe(const json& a_event);
}
