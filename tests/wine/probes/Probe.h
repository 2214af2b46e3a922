#pragma once
// What every test DLL shares: an export takes a JSON text argument and answers JSON text, which the
// simulated host records in the event's observation.

#include <nlohmann/json.hpp>

#include <string>

#define PROBE extern "C" __declspec(dllexport) const char*

namespace probe
{
    using json = nlohmann::json;

    // The answer stays valid until the next answer of the same DLL (the host copies it at once).
    inline const char* answer(const json& a_value)
    {
        static std::string text;
        text = a_value.dump();
        return text.c_str();
    }

    inline json parse(const char* a_argument)
    {
        return a_argument && *a_argument ? json::parse(a_argument) : json::object();
    }
}
