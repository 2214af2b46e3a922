// Placeholder until the module descriptor lands.
#include "REL/Module.h"
#include <windows.h>
namespace REL
{
    Module& Module::get()
    {
        static Module module{ reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)) };
        return module;
    }
    Module::Module(std::uintptr_t a_base) : _base(a_base) {}
}
