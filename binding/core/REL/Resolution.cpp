/*
 * Judges the offset found for an identifier against the game image and words the fault.
 * judge_entry tests for a missing offset before a misplaced one, and sets an address only when
 * both tests pass; fault_text then builds its message from the fields judge_entry filled.
 */
#include "REL/Resolution.h"

#include "REL/LibraryText.h"

namespace REL
{
    Resolution judge_entry(std::uint64_t a_id, AddressKind a_kind, std::optional<std::uint64_t> a_offset,
        const ImageLayout& a_layout, std::uintptr_t a_base) noexcept
    {
        Resolution found{ .id = a_id, .kind = a_kind };
        if (!a_offset) {
            found.fault = EntryFault::missing;
            return found;
        }
        // Stored before the check, because fault_text prints the offset of a misplaced entry.
        found.offset = *a_offset;
        if (!address_fits(a_layout, a_kind, *a_offset)) {
            found.fault = EntryFault::misplaced;
            return found;
        }
        // A base of 0x140000000 and an offset of 0x1000 give 0x140001000.
        found.address = a_base + static_cast<std::uintptr_t>(*a_offset);
        return found;
    }

    std::string fault_text(const Resolution& a_resolution, std::string_view a_path)
    {
        switch (a_resolution.fault) {
        case EntryFault::missing:
            return database::unknown_id_text(a_resolution.id);
        case EntryFault::misplaced:
            return database::damaged_address_text(a_resolution.id, a_resolution.offset, a_resolution.kind, a_path);
        case EntryFault::none:
            break;
        }
        return {};
    }
}
