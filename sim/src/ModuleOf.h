#pragma once
// Which loaded module an address lies in.

#include <cstdint>
#include <optional>
#include <string>

namespace sim
{
    struct ModuleAddress
    {
        std::string file;       // the module's file name, without its folder
        std::uintptr_t offset;  // the address less the module's base
    };

    // None when the address lies in no module (a heap block, the branch pool).
    [[nodiscard]] std::optional<ModuleAddress> ModuleOf(const void* a_address);
}
