#pragma once
// What every test DLL shares: an export takes a JSON text argument and answers JSON text, which the
// simulated host records in the event's observation.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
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

    // Where the 5-byte CALL/JMP rel32 at a_site leads: the byte after it plus its displacement.
    // The probes' own reading, apart from the plugin's, so that a shared fault cannot hide.
    inline std::uintptr_t call_target(std::uintptr_t a_site)
    {
        constexpr std::uintptr_t kDisplacement = 1;  // after the opcode byte
        constexpr std::uintptr_t kLength = 5;
        std::int32_t displacement = 0;
        std::memcpy(&displacement, reinterpret_cast<const void*>(a_site + kDisplacement), sizeof(displacement));
        return a_site + kLength + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
    }
}
