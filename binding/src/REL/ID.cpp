/*
 * Turns an identifier into an address in the running game: resolve judges the library's row
 * against the image's layout and returns the verdict, while address ends the process on a fault.
 */
#include "REL/ID.h"

#include "REL/IDDatabase.h"
#include "REL/Module.h"
#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

namespace REL
{
    Resolution ID::resolve(AddressKind a_kind) const
    {
        const auto& module = Module::get();
        auto& library = IDDatabase::get();
        // Must come before find_offset, which searches the table without loading it.
        library.ensure_loaded();
        return judge_entry(_id, a_kind, library.find_offset(_id), module.layout(), module.base());
    }

    std::uintptr_t ID::address(AddressKind a_kind) const
    {
        const auto found = resolve(a_kind);
        if (!found) {
            SFSE::fatal_error(fault_text(found));
        }
        return found.address;
    }

    std::string fault_text(const Resolution& a_resolution)
    {
        return fault_text(a_resolution, SFSE::detail::shown_path(IDDatabase::get().path()));
    }
}
