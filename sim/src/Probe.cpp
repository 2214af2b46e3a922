/*
 * Loads a DLL named by a JSON event, calls one of its exports with a text and returns the answer
 * as JSON, or an error text when the DLL or the export cannot be found.
 */
#include "Probe.h"

#include "Win32Text.h"

#include <windows.h>

#include <fmt/format.h>

namespace sim
{
    json RunProbe(const json& a_event)
    {
        const auto dll = Get<std::string>(a_event, "dll", "");
        const auto function = Get<std::string>(a_event, "function", "");
        const auto argument = Get<std::string>(a_event, "argument", "");
        // The result starts as null, so a failed lookup and a null answer both leave it null; only
        // the former also sets an error.
        json result{ { "dll", dll }, { "function", function }, { "result", nullptr } };

        // Loaded once and kept: later probes of the same DLL see its state.
        HMODULE module = ::LoadLibraryW(Widen(".\\" + dll).c_str());
        if (module == nullptr) {
            result["error"] = fmt::format("cannot load {} (error {})", dll, ::GetLastError());
            return result;
        }
        const auto entry = reinterpret_cast<const char* (*)(const char*)>(
            reinterpret_cast<void*>(::GetProcAddress(module, function.c_str())));
        if (entry == nullptr) {
            result["error"] = fmt::format("{} exports no {}", dll, function);
            return result;
        }
        const char* answer = entry(argument.c_str());
        if (answer != nullptr) {
            result["result"] = answer;
        }
        return result;
    }
}
