/*
 * Turns an identifier into an absolute address by adding its library offset to the module base,
 * once the offset has passed the check against the image's layout.
 */
#include "REL/ID.h"

#include "REL/IDDatabase.h"
#include "REL/LibraryText.h"
#include "REL/Module.h"
#include "SFSE/Logger.h"
#include "SFSE/Unicode.h"

namespace REL
{
    std::uintptr_t ID::address(AddressKind a_kind) const
    {
        const auto& module = Module::get();
        auto& library = IDDatabase::get();
        // Must come before the lookup, because the table is empty until the load.
        library.ensure_loaded();
        const auto offset = library.id2offset(_id);
        if (!address_fits(module.layout(), a_kind, offset)) {
            SFSE::fatal_error(
                database::damaged_address_text(_id, offset, a_kind, SFSE::detail::shown_path(library.path())));
        }
        return module.base() + offset;
    }
}
