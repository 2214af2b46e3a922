#pragma once
// Changes to the plugin's settings file between events.

#include "Json.h"

#include <filesystem>

namespace sim
{
    // a_edit: {"text"} writes the whole file ({"hex"}: these bytes), {"delete": true} removes it (or the empty folder
    // in its place), {"directory": true} puts a folder there, {"replace": ["old", "new"]} replaces every occurrence.
    // Answers {"exists", "text"} as the file stands afterwards.
    [[nodiscard]] json EditIni(const std::filesystem::path& a_path, const json& a_edit);
}
