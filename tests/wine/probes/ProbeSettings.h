#pragma once
// A test DLL's settings: the "probe" of the "otherPlugins" entry with its own file name, else
// "plugin.probe". Each copy under another name is its own module with its own settings.

#include <windows.h>

#include "Probe.h"

#include <cctype>
#include <fstream>
#include <string>

namespace probe
{
    inline std::string lower(std::string a_text)
    {
        for (auto& c : a_text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return a_text;
    }

    // The file name of the module that holds a_inside, lower case.
    inline std::string module_file(const void* a_inside)
    {
        HMODULE module = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(a_inside), &module);
        char path[MAX_PATH]{};
        ::GetModuleFileNameA(module, path, MAX_PATH);
        const std::string full = path;
        return lower(full.substr(full.find_last_of('\\') + 1));
    }

    // a_inside: any address in the calling DLL.
    inline json settings(const void* a_inside)
    {
        std::ifstream in("scenario.json");
        const auto scenario = json::parse(in, nullptr, false);
        if (!scenario.is_object()) {
            return json::object();
        }
        const auto own = module_file(a_inside);
        for (const auto& other : scenario.value("otherPlugins", json::array())) {
            if (lower(other.value("file", std::string{})) == own) {
                return other.value("probe", json::object());
            }
        }
        return scenario.value("/plugin/probe"_json_pointer, json::object());
    }
}
