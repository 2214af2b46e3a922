#pragma once
// Byte-exact layouts of the simulated game's objects, as the plugin reads them. An object with virtual operations
// starts with a pointer to an explicit table (MSVC order, slot 0 first; built in GameTables.cpp). Unread fields are
// padding; some objects point from a padding slot to the host's own *Info bookkeeping.

#include <cstddef>
#include <cstdint>

namespace sim
{
    struct FormInfo;
    struct MenuInfo;
    struct RootInfo;
    class World;

    using VTable = const void* const*;

    // A form: slot 34 answers the form type (byte), slot 77 the editor ID (text).
    struct GameForm
    {
        VTable vtable;          // +0x00
        FormInfo* info;         // +0x08 host bookkeeping
        std::byte pad10[0x18];  // +0x10
        std::uint32_t formID;   // +0x28
        std::byte pad2C[0x04];  // +0x2C
    };
    static_assert(offsetof(GameForm, formID) == 0x28);
    static_assert(sizeof(GameForm) == 0x30);

    // The full-name component: slot 12 answers the display name.
    struct GameFullName
    {
        VTable vtable;     // +0x00
        const char* name;  // +0x08
    };
    static_assert(sizeof(GameFullName) == 0x10);

    // Keywords, races, NPC bases and other base forms share one shape: the form, its full-name component (reached only
    // through the run-time cast), an NPC base's race.
    struct GameBaseForm
    {
        GameForm form;          // +0x00
        GameFullName fullName;  // +0x30
        GameForm* race;         // +0x40
    };
    static_assert(offsetof(GameBaseForm, fullName) == 0x30);

    // A pool entry of the game's string pool. An entry whose flag 0x02 is set forwards to the
    // entry at +0x08; otherwise +0x08 holds the text's length and the text starts at +0x18.
    struct GamePooledString
    {
        std::uint64_t pad00;  // +0x00
        union
        {
            GamePooledString* forward;
            std::uint32_t length;
        };                    // +0x08
        std::uint32_t pad10;  // +0x10
        std::uint32_t flags;  // +0x14
        char text[8];         // +0x18, as long as the entry's storage allows
    };
    static_assert(offsetof(GamePooledString, forward) == 0x08);
    static_assert(offsetof(GamePooledString, length) == 0x08);
    static_assert(offsetof(GamePooledString, flags) == 0x14);
    static_assert(offsetof(GamePooledString, text) == 0x18);
    inline constexpr std::uint32_t kPooledStringForwards = 0x02;

    struct GameFixedString
    {
        GamePooledString* entry;
    };
    static_assert(sizeof(GameFixedString) == 8);

    // One entry of a reference's extra-data list; kind 150 carries the reference's own name.
    struct GameExtraData
    {
        VTable vtable;           // +0x00 (unused)
        GameExtraData* next;     // +0x08
        std::uint8_t kind;       // +0x10
        std::byte pad11[0x07];   // +0x11
        GamePooledString* name;  // +0x18 (kind 150)
    };
    static_assert(offsetof(GameExtraData, kind) == 0x10);
    static_assert(offsetof(GameExtraData, name) == 0x18);
    inline constexpr std::uint8_t kExtraTextName = 150;

    // The list's lock: a recursion count and the owner the host records.
    struct GameLock
    {
        std::uint32_t count;
        std::uint32_t owner;
    };

    struct GameExtraList
    {
        std::byte pad00[0x08];   // +0x00
        GameExtraData* entries;  // +0x08
        std::byte pad10[0x10];   // +0x10
        GameLock lock;           // +0x20
    };
    static_assert(offsetof(GameExtraList, entries) == 0x08);
    static_assert(offsetof(GameExtraList, lock) == 0x20);

    // A placed reference (an actor when its form type is 0x4B).
    struct GameReference
    {
        GameForm form;             // +0x00
        std::byte pad30[0x5C];     // +0x30
        float position[3];         // +0x8C
        GameForm* baseObject;      // +0x98
        std::byte padA0[0x28];     // +0xA0
        GameExtraList* extraList;  // +0xC8
        std::byte padD0[0x30];     // +0xD0
    };
    static_assert(offsetof(GameReference, position) == 0x8C);
    static_assert(offsetof(GameReference, baseObject) == 0x98);
    static_assert(offsetof(GameReference, extraList) == 0xC8);

    struct GameValue
    {
        std::byte pad00[0x18];  // +0x00
        std::uint32_t type;     // +0x18
        std::uint32_t pad1C;    // +0x1C
        std::uint64_t payload;  // +0x20
        std::byte pad28[0x08];  // +0x28
    };
    static_assert(offsetof(GameValue, type) == 0x18);
    static_assert(offsetof(GameValue, payload) == 0x20);
    static_assert(sizeof(GameValue) == 48);
    inline constexpr std::uint32_t kValueManaged = 0x40;

    // A movie root: slot 50 reads a variable (root, value record, path) -> bool.
    struct GameMovieRoot
    {
        VTable vtable;   // +0x00
        RootInfo* info;  // +0x08
    };

    struct GameMovie
    {
        std::byte pad00[0x18];  // +0x00
        GameMovieRoot* root;    // +0x18
    };
    static_assert(offsetof(GameMovie, root) == 0x18);

    // A menu: slot 3 answers its name.
    struct GameMenu
    {
        VTable vtable;          // +0x00
        MenuInfo* info;         // +0x08
        std::byte pad10[0x78];  // +0x10
        GameMovie* movie;       // +0x88
    };
    static_assert(offsetof(GameMenu, movie) == 0x88);

    struct GameUI
    {
        std::byte pad000[0x3F0];  // +0x000
        std::uint32_t menuCount;  // +0x3F0
        std::uint32_t pad3F4;     // +0x3F4
        GameMenu** menus;         // +0x3F8
    };
    static_assert(offsetof(GameUI, menuCount) == 0x3F0);
    static_assert(offsetof(GameUI, menus) == 0x3F8);

    struct GameProcessRegistry
    {
        std::byte pad00[0x58];   // +0x00
        std::uint32_t count;     // +0x58
        std::uint32_t pad5C;     // +0x5C
        std::uint32_t* handles;  // +0x60
    };
    static_assert(offsetof(GameProcessRegistry, count) == 0x58);
    static_assert(offsetof(GameProcessRegistry, handles) == 0x60);

    // The registry of loaded forms; only its keyword array is simulated.
    struct GameLoadedData
    {
        std::byte pad00[0xD8];       // +0x00
        std::uint32_t keywordCount;  // +0xD8
        std::uint32_t padDC;         // +0xDC
        GameForm** keywords;         // +0xE0
    };
    static_assert(offsetof(GameLoadedData, keywordCount) == 0xD8);
    static_assert(offsetof(GameLoadedData, keywords) == 0xE0);

    // A run-time type descriptor; only its address matters.
    struct GameTypeDescriptor
    {
        const void* vtable;
        const void* spare;
        char name[32];
    };

    // The load-game event source keeps its sinks host-side; the event carries nothing.
    struct GameEventSource
    {
        std::byte pad00[0x10];
    };
    struct GameLoadEvent
    {
        std::uint64_t pad00;
    };

    // The context the menu-model function takes: what its three calls pass, and their answers.
    struct MenuModelContext
    {
        GameBaseForm* playerBase;      // +0x00 argument of the NPC-base call
        GameReference* menuActor;      // +0x08 first argument of the animation call
        GameBaseForm* keyword;         // +0x10 second argument of the animation call
        GameReference* playerActor;    // +0x18 first argument of the armour copy
        std::uint64_t value;           // +0x20 second argument of the armour copy
        GameBaseForm* npcResult;       // +0x28
        std::uint8_t animationResult;  // +0x30
        std::byte pad31[3];
        std::int32_t armourResult;  // +0x34
        World* world;               // +0x38 the host's: the world its canary checks report to
    };
    static_assert(offsetof(MenuModelContext, value) == 0x20);
    static_assert(offsetof(MenuModelContext, npcResult) == 0x28);
    static_assert(offsetof(MenuModelContext, animationResult) == 0x30);
    static_assert(offsetof(MenuModelContext, armourResult) == 0x34);
    static_assert(offsetof(MenuModelContext, world) == 0x38);

    // Form types the simulation gives unless a scenario says otherwise.
    inline constexpr std::uint8_t kFormTypeOther = 0x00;
    inline constexpr std::uint8_t kFormTypeKeyword = 0x04;
    inline constexpr std::uint8_t kFormTypeRace = 0x0C;
    inline constexpr std::uint8_t kFormTypeNPC = 0x20;
    inline constexpr std::uint8_t kFormTypeReference = 0x4A;
    inline constexpr std::uint8_t kFormTypeActor = 0x4B;
    inline constexpr std::uint32_t kPlayerFormID = 0x14;

    // Virtual slots the plugin calls.
    inline constexpr std::size_t kSlotFormType = 34;
    inline constexpr std::size_t kSlotEditorID = 77;
    inline constexpr std::size_t kSlotFullName = 12;
    inline constexpr std::size_t kSlotMenuName = 3;
    inline constexpr std::size_t kSlotGetVariable = 50;
    inline constexpr std::size_t kSlotHandleEvent = 1;

    // Slot 0 of every table is MSVC's one deleting destructor: (object, u32 flags in EDX); flag 1 asks it to free the
    // object too.
    inline constexpr std::size_t kSlotDeletingDestructor = 0;
    inline constexpr std::uint32_t kDestructorFrees = 1;
}
