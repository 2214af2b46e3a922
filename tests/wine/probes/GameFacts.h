#pragma once
// What the test DLLs know of the game: identifiers, call sites, slots and fields. Their own copy,
// apart from the plugin's, since they break the rules the plugin keeps.

#include <cstddef>
#include <cstdint>

namespace probe::game
{
    // Identifiers in the address library.
    enum Id : std::uint64_t
    {
        kFormByID = 86125,           // the form lookup: form ID -> form
        kRegisterSink = 34452,       // adds a sink to an event source
        kMenuModelSetupID = 138791,  // the function whose calls the plugin hooks
        kPlayerCharacter = 865059,   // the variable that holds the player's reference
        kLoadGameSource = 1868757,   // the load-game event source
    };

    // The 5-byte calls in the menu-model set-up, as offsets from its start.
    enum Site : std::uintptr_t
    {
        kNpcCheckSite = 0x1B,        // asks whether the form is an NPC; makes the selection
        kAnimationStartSite = 0xC7,  // starts the model's animations
        kArmourCopySite = 0xE9,      // copies the equipped armour
    };

    // Virtual slots of a form.
    enum Slot : std::size_t
    {
        kSlotDeletingDestructor = 0,  // takes flags; kDestructorFrees frees the object
        kSlotFormType = 34,           // returns a byte
    };

    inline constexpr std::uint32_t kDestructorFrees = 1;
    inline constexpr std::uint32_t kPlayerFormID = 0x14;
    inline constexpr std::size_t kFormIDField = 0x28;  // a form's ID, from its start
}
