// The game's operations at their address-library identifiers, with the argument orders the plugin
// calls them with. Each checks its arguments the way a caller could get them wrong (an unknown
// object, a non-zero reserved argument) and records a fault instead of crashing.

#include "GameOps.h"

#include "World.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace sim
{
    namespace game
    {
        // These are cells whose addresses GameSymbols hands out, so a reader of the library gets
        // the place of the pointer and must load it to reach the object. The four pointers start
        // null and stay so until a world fills them in.
        GameReference* playerCharacter = nullptr;
        GameUI* ui = nullptr;
        GameProcessRegistry* processRegistry = nullptr;
        GameLoadedData* loadedData = nullptr;
        GameTypeDescriptor formClassType{ nullptr, nullptr, "form class" };
        GameTypeDescriptor fullNameType{ nullptr, nullptr, "full-name component" };
        GameEventSource loadGameSource{};
    }

    // Static members keep the signatures the plugin calls, so there is no room for a world
    // parameter and state is fetched through W(). An operation with an Op counts itself before it
    // checks anything, so refused calls show up in the counts too. After a fault, control comes
    // back here, and the operation must still return something harmless such as null, false or 0.
    struct GameOps
    {
        // Looked up afresh in each operation, so the same function addresses serve whichever world
        // is current when the call arrives.
        static World& W() { return World::Current(); }

        static std::string Address(const void* a_pointer) { return Hex(reinterpret_cast<std::uintptr_t>(a_pointer)); }

        // A reserved argument the game expects to be zero (only the low 32 bits are defined when
        // the caller passes a narrower type).
        static void ExpectZero(std::uint64_t a_value, const char* a_operation, int a_position)
        {
            // The test drops the upper half: 0xBADC0FFE00000000 passes, while 0x0000000100000001
            // faults. The message prints the full 64 bits, so undefined upper bits may appear in
            // it beside the offending low half. Nothing is returned, and callers carry on after
            // the fault.
            if (static_cast<std::uint32_t>(a_value) != 0) {
                W().Fault(fmt::format("{}: argument {} should be 0 but is {}", a_operation, a_position, Hex(a_value)));
            }
        }

        // Looks the pointer up in the world rather than reading through it, so a stray pointer is
        // reported without being dereferenced. The result is null after a fault, and a caller must
        // test it before it touches the object. Null arguments take the same path, so operations
        // that accept null test for it first.
        static FormInfo* ExpectForm(const void* a_object, const char* a_operation, int a_position)
        {
            auto* info = W().InfoOf(a_object);
            if (info == nullptr) {
                W().Fault(fmt::format("{}: argument {} ({}) is no form of the game", a_operation, a_position, Address(a_object)));
            }
            return info;
        }

        // Stricter than ExpectForm: the object has to be a placed reference, whose position and
        // handle count the callers go on to use. The position number in the message counts from 1,
        // in the order of the plugin's call.
        static GameReference* ExpectReference(const void* a_object, const char* a_operation, int a_position)
        {
            auto* ref = W().ReferenceOf(a_object);
            if (ref == nullptr) {
                W().Fault(fmt::format("{}: argument {} ({}) is no reference of the game", a_operation, a_position, Address(a_object)));
            }
            return ref;
        }

        // The text of a pool entry, following forwarding entries.
        static std::string_view PooledText(const GamePooledString* a_entry)
        {
            // A forwarding entry holds no text of its own to use here; the chain ends at the first
            // entry without the flag, or at null, which gives an empty view. The view points into
            // the entry, so it is valid only while that pooled string is alive.
            while (a_entry != nullptr && (a_entry->flags & kPooledStringForwards) != 0) {
                a_entry = a_entry->forward;
            }
            if (a_entry == nullptr) {
                return {};
            }
            // The length comes from the entry and not from a search for a terminator, so the text
            // may contain any bytes.
            return { reinterpret_cast<const char*>(a_entry) + offsetof(GamePooledString, text), a_entry->length };
        }

        // --- forms ---------------------------------------------------------------------------

        static GameForm* FormByID(std::uint32_t a_formID)
        {
            auto& w = W();
            w.Count(Op::formById);
            // The identifier is logged before the search, so a lookup that finds nothing is
            // recorded as well. A missing form is an ordinary null answer and no fault.
            w._formLookups.push_back(a_formID);
            const auto it = w._byFormID.find(a_formID);
            return it != w._byFormID.end() ? it->second : nullptr;
        }

        // Reached through the form's virtual table, so the object has already been read once to
        // get here. It must be a form with its info set; nothing is checked.
        static std::uint8_t FormType(const GameForm* a_form)
        {
            W().Count(Op::formType);
            return a_form->info->formType;
        }

        static const char* EditorID(const GameForm* a_form)
        {
            W().Count(Op::editorID);
            // A form without an editor ID answers null, which differs from one whose editor ID is
            // empty: that gives a valid pointer to a terminator. The pointer belongs to the form's
            // info and lasts only while that string is unchanged.
            return a_form->info->noEditorID ? nullptr : a_form->info->editorID.c_str();
        }

        static const char* ComponentName(const GameFullName* a_component)
        {
            W().Count(Op::fullName);
            return a_component->name;
        }

        // Null in gives null out without a fault, which is why the test comes before ExpectForm. A
        // form that has no native name also answers null, so the caller can't tell the two cases
        // apart from the result.
        static const char* NativeFullName(const GameForm* a_form)
        {
            W().Count(Op::nativeFullName);
            if (a_form == nullptr) {
                return nullptr;
            }
            const auto* info = ExpectForm(a_form, "native full name", 1);
            return info != nullptr && info->nativeName ? info->nativeName->c_str() : nullptr;
        }

        static void* RuntimeCast(void* a_object, std::int32_t a_delta, void* a_source, void* a_target, std::int32_t a_isReference)
        {
            auto& w = W();
            w.Count(Op::runtimeCast);
            // A wrong offset or flag is recorded but doesn't stop the cast, since the answer
            // depends only on the types and the object.
            if (a_delta != 0 || a_isReference != 0) {
                w.Fault(fmt::format("run-time cast: offset {} and reference flag {} should both be 0", a_delta, a_isReference));
            }
            // Types are compared by address, so the caller must pass the game's own descriptors; a
            // copy with the same name would be refused. This is the one cast modelled, and any
            // other pair ends here with null.
            if (a_source != &game::formClassType || a_target != &game::fullNameType) {
                w.Fault(fmt::format("run-time cast: from {} to {} is not form class to full-name component", Address(a_source), Address(a_target)));
                return nullptr;
            }
            if (a_object == nullptr) {
                return nullptr;
            }
            const auto* info = ExpectForm(a_object, "run-time cast", 1);
            // References are turned away before the static_cast below, because they are not laid
            // out as a GameBaseForm and the component's address would land inside something else.
            // A base form without the component gives null, as a failed dynamic cast does.
            if (info == nullptr || info->reference || !info->fullName) {
                return nullptr;
            }
            // The result is the address of the component inside the form, not of the form itself,
            // so it is usable only as a GameFullName.
            return &static_cast<GameBaseForm*>(a_object)->fullName;
        }

        // --- fixed strings and menus -----------------------------------------------------------

        static GameFixedString* MakeFixedString(GameFixedString* a_string, const char* a_text, std::uint64_t a_zero)
        {
            auto& w = W();
            w.Count(Op::makeFixedString);
            ExpectZero(a_zero, "make a fixed string", 3);
            // On a null argument the string object is handed back untouched, so its entry is
            // whatever it was before the call.
            if (a_string == nullptr || a_text == nullptr) {
                w.Fault("make a fixed string: null string object or text");
                return a_string;
            }
            const std::string_view text{ a_text };
            // make_unique zeroes the array, which leaves the flags clear, so PooledText reads the
            // entry directly, and the spare 8 bytes terminate the text. For "abc" that is the
            // header, 3 characters and 8 zeros.
            auto storage = std::make_unique<std::byte[]>(offsetof(GamePooledString, text) + text.size() + 8);
            auto* entry = reinterpret_cast<GamePooledString*>(storage.get());
            entry->length = static_cast<std::uint32_t>(text.size());
            std::memcpy(reinterpret_cast<char*>(entry) + offsetof(GamePooledString, text), text.data(), text.size());
            // Moving the unique_ptr doesn't move the bytes, so entry stays valid as the key and as
            // the caller's pointer.
            w._liveStrings.emplace(entry, std::move(storage));
            a_string->entry = entry;
            ++w._stringsMade;
            return a_string;
        }

        static void ReleaseFixedString(GameFixedString* a_string)
        {
            auto& w = W();
            w.Count(Op::releaseFixedString);
            // Releasing an empty string is allowed and changes no counter, so a string released
            // twice through the same object passes quietly the second time.
            if (a_string == nullptr || a_string->entry == nullptr) {
                return;
            }
            // Erasing frees the storage, so the entry must not be read after this. A zero count
            // means the pointer was never live or was already released, for instance through a
            // second copy of the string object; then only its address is printed.
            if (w._liveStrings.erase(a_string->entry) == 0) {
                w.Fault(fmt::format("release of a fixed string that holds no string of the game ({})", Address(a_string->entry)));
                return;
            }
            // Clearing the entry is what turns a later release of this object into a no-op instead
            // of a fault.
            a_string->entry = nullptr;
            ++w._stringsReleased;
        }

        static bool MenuOpen(GameUI* a_ui, const GameFixedString* a_name)
        {
            auto& w = W();
            w.Count(Op::menuOpen);
            if (a_ui == nullptr || a_ui != game::ui) {
                w.Fault(fmt::format("menu open: {} is not the game's UI", Address(a_ui)));
                return false;
            }
            // Checked before PooledText follows the pointer, so a released or made-up name is
            // reported rather than read.
            if (a_name == nullptr || !w._liveStrings.contains(a_name->entry)) {
                w.Fault("menu open: the name is not a fixed string of the game");
                return false;
            }
            const auto name = PooledText(a_name->entry);
            // When the world carries its own set of open names, that set decides alone and the
            // UI's menus are not looked at. A set that is present but empty therefore means no
            // menu is open.
            if (w._openMenuNames) {
                return w._openMenuNames->contains(std::string(name));
            }
            for (std::uint32_t i = 0; i < a_ui->menuCount; ++i) {
                const auto* menu = a_ui->menus[i];
                // Empty places in the array are skipped, so menuCount counts places and not open
                // menus. The comparison is exact, including case.
                if (menu != nullptr && menu->info->name == name) {
                    return true;
                }
            }
            return false;
        }

        static const char* MenuName(const GameMenu* a_menu)
        {
            W().Count(Op::menuName);
            return a_menu->info->name.c_str();
        }

        // Copies the tag and payload into the caller's record. For an unknown path it returns
        // false without a fault and leaves the record as it was, so the caller must not read it
        // without testing the answer.
        static bool GetVariable(const GameMovieRoot* a_root, GameValue* a_value, const char* a_path)
        {
            auto& w = W();
            w.Count(Op::getVariable);
            if (a_value == nullptr || a_path == nullptr) {
                w.Fault("get variable: null value record or path");
                return false;
            }
            const auto& variables = a_root->info->variables;
            // The search uses the path as one whole key; dots in it are not followed step by step.
            const auto it = variables.find(std::string_view{ a_path });
            if (it == variables.end()) {
                return false;
            }
            a_value->type = it->second->tag;
            a_value->payload = it->second->payload;
            return true;
        }

        // --- references ------------------------------------------------------------------------

        static bool RefByHandle(const std::uint32_t* a_handle, GameReference** a_holder)
        {
            auto& w = W();
            w.Count(Op::refByHandle);
            if (a_handle == nullptr || a_holder == nullptr) {
                w.Fault("reference by handle: null handle or holder");
                return false;
            }
            w._handleLookups.push_back(*a_handle);
            // The overwritten reference is not released here, so its count stays up. The fault is
            // recorded and the lookup still goes ahead.
            if (*a_holder != nullptr) {
                w.Fault("reference by handle: the holder already holds a reference, which is now lost");
            }
            const auto it = w._byHandle.find(*a_handle);
            if (it == w._byHandle.end()) {
                *a_holder = nullptr;
                return false;
            }
            *a_holder = it->second;
            // The map starts a reference it has not seen at 0, so the first lookup makes it 1. Two
            // lookups of one handle need two releases.
            ++w._held[it->second];
            ++w._refsLookedUp;
            return true;
        }

        static void ReleaseRef(GameReference* a_ref)
        {
            auto& w = W();
            w.Count(Op::releaseRef);
            if (ExpectReference(a_ref, "release a reference", 1) == nullptr) {
                return;
            }
            // A reference never looked up gets a 0 here and falls into the fault below. That test
            // must come before the decrement, so that the count can't go below zero.
            auto& held = w._held[a_ref];
            if (held == 0) {
                w.Fault(fmt::format("release of reference {} that is not held", Hex(a_ref->form.formID)));
                return;
            }
            --held;
            ++w._refsReleased;
        }

        // Takes the address of a slot holding the reference, not the reference itself. The return
        // value says the call was well formed; the answer is in a_result, and it is 0 with a true
        // return when the slot holds no known reference.
        static bool InDialogue(GameReference** a_ref, std::uint64_t a_zero1, std::uint64_t a_zero2, std::uint32_t* a_result)
        {
            auto& w = W();
            w.Count(Op::inDialogue);
            ExpectZero(a_zero1, "in dialogue", 2);
            ExpectZero(a_zero2, "in dialogue", 3);
            if (a_ref == nullptr || a_result == nullptr) {
                w.Fault("in dialogue: null reference slot or result");
                return false;
            }
            const auto* ref = ExpectReference(*a_ref, "in dialogue", 1);
            *a_result = ref != nullptr ? ref->form.info->dialogue : 0;
            return true;
        }

        static float Distance(const GameReference* a_first, const GameReference* a_second, std::uint64_t a_zero)
        {
            W().Count(Op::distance);
            ExpectZero(a_zero, "distance", 3);
            // The second argument is checked only if the first is good, so one call reports at
            // most one bad reference. The 0 returned then equals the distance of two references at
            // one spot; only the fault tells them apart.
            if (ExpectReference(a_first, "distance", 1) == nullptr || ExpectReference(a_second, "distance", 2) == nullptr) {
                return 0.0F;
            }
            const float dx = a_first->position[0] - a_second->position[0];
            const float dy = a_first->position[1] - a_second->position[1];
            const float dz = a_first->position[2] - a_second->position[2];
            // Straight-line distance over all three axes: offsets of 3, 4 and 12 give the root of
            // 169, which is 13.
            return std::sqrt(dx * dx + dy * dy + dz * dz);
        }

        static GameForm* Race(std::uint64_t a_zero1, std::uint64_t a_zero2, const GameBaseForm* a_npc)
        {
            W().Count(Op::race);
            ExpectZero(a_zero1, "race", 1);
            ExpectZero(a_zero2, "race", 2);
            const auto* info = ExpectForm(a_npc, "race", 3);
            // The NPC is the third argument, after two reserved ones. A reference passes
            // ExpectForm without a fault but has no race field to read, so it gets null: the
            // caller must pass the base form and not the actor.
            return info != nullptr && !info->reference ? a_npc->race : nullptr;
        }

        static bool Teammate(std::uint64_t a_zero1, std::uint64_t a_zero2, const GameReference* a_actor)
        {
            W().Count(Op::teammate);
            ExpectZero(a_zero1, "player teammate", 1);
            ExpectZero(a_zero2, "player teammate", 2);
            const auto* ref = ExpectReference(a_actor, "player teammate", 3);
            // An unknown actor counts as no teammate after its fault. The flag is kept in the info
            // of the reference, not of its base form.
            return ref != nullptr && ref->form.info->teammate;
        }

        static bool HasKeyword(const GameReference* a_ref, const GameForm* a_keyword)
        {
            W().Count(Op::hasKeyword);
            const auto* ref = ExpectReference(a_ref, "has keyword", 1);
            if (ref == nullptr || ExpectForm(a_keyword, "has keyword", 2) == nullptr) {
                return false;
            }
            const auto& keywords = ref->form.info->keywords;
            // Keywords match by address. The list is the reference's own, so keywords of its base
            // form are not consulted here.
            return std::find(keywords.begin(), keywords.end(), a_keyword) != keywords.end();
        }

        static bool RemoveKeyword(GameReference* a_actor, GameForm* a_keyword)
        {
            W().Count(Op::removeKeyword);
            auto* ref = ExpectReference(a_actor, "remove keyword", 1);
            if (ref == nullptr || ExpectForm(a_keyword, "remove keyword", 2) == nullptr) {
                return false;
            }
            auto& keywords = ref->form.info->keywords;
            const auto it = std::find(keywords.begin(), keywords.end(), a_keyword);
            // Removing a keyword that is absent is an ordinary false, without a fault; the order
            // of those left is kept.
            if (it == keywords.end()) {
                return false;
            }
            keywords.erase(it);
            return true;
        }

        static bool AddKeyword(GameReference* a_actor, GameForm* a_keyword)
        {
            W().Count(Op::addKeyword);
            auto* ref = ExpectReference(a_actor, "add keyword", 1);
            if (ref == nullptr || ExpectForm(a_keyword, "add keyword", 2) == nullptr) {
                return false;
            }
            auto& keywords = ref->form.info->keywords;
            // The list holds a keyword at most once through this path, so one removal undoes any
            // number of additions.
            if (std::find(keywords.begin(), keywords.end(), a_keyword) != keywords.end()) {
                return false;
            }
            keywords.push_back(a_keyword);
            return true;
        }

        // --- extra data ------------------------------------------------------------------------

        static bool KnownList(const GameExtraList* a_list) { return W()._knownLists.contains(a_list); }

        static GameExtraData* ExtraData(const GameExtraList* a_list, std::uint32_t a_kind)
        {
            auto& w = W();
            w.Count(Op::extraData);
            if (!KnownList(a_list)) {
                w.Fault(fmt::format("extra data: {} is no extra-data list of the game", Address(a_list)));
                return nullptr;
            }
            // Reading without the lock is recorded, yet the search continues and gives the usual
            // answer. The count shows only that someone holds the lock, not who.
            if (a_list->lock.count == 0) {
                w.Fault("extra data: the list is read without its lock");
            }
            for (auto* entry = a_list->entries; entry != nullptr; entry = entry->next) {
                // Only the low 8 bits of the kind count, so 0x1234 looks for 0x34. The first match
                // in the chain wins.
                if (entry->kind == static_cast<std::uint8_t>(a_kind)) {
                    return entry;
                }
            }
            return nullptr;
        }

        static GameExtraList* ListOfLock(GameLock* a_lock, const char* a_operation)
        {
            // Steps back from the lock to the list that contains it. The result is only a
            // candidate address until KnownList has matched it, and it must not be read before
            // that.
            auto* list = reinterpret_cast<GameExtraList*>(reinterpret_cast<std::byte*>(a_lock) - offsetof(GameExtraList, lock));
            if (a_lock == nullptr || !KnownList(list)) {
                W().Fault(fmt::format("{}: {} is not the lock of an extra-data list", a_operation, Address(a_lock)));
                return nullptr;
            }
            return list;
        }

        static void Lock(GameLock* a_lock)
        {
            auto& w = W();
            w.Count(Op::lock);
            if (ListOfLock(a_lock, "lock") != nullptr) {
                // The lock is a plain count that can nest: two locks need two unlocks before
                // ExtraData reports an unlocked read. It never waits, so it gives no exclusion
                // between threads.
                ++a_lock->count;
                ++w._locks;
            }
        }

        static void Unlock(GameLock* a_lock)
        {
            auto& w = W();
            w.Count(Op::unlock);
            if (ListOfLock(a_lock, "unlock") == nullptr) {
                return;
            }
            // Keeps the count from wrapping below zero; the failed unlock is left out of _unlocks,
            // so that total can be set against _locks.
            if (a_lock->count == 0) {
                w.Fault("unlock of an extra-data list that is not locked");
                return;
            }
            --a_lock->count;
            ++w._unlocks;
        }

        // --- the load-game event -----------------------------------------------------------------

        static GameEventSource* LoadGameSource()
        {
            W().Count(Op::loadGameSource);
            return &game::loadGameSource;
        }

        static void RegisterSink(GameEventSource* a_source, void* a_sink)
        {
            auto& w = W();
            w.Count(Op::registerSink);
            if (a_source != &game::loadGameSource || a_sink == nullptr) {
                w.Fault(fmt::format("register sink: source {} or sink {} is wrong", Address(a_source), Address(a_sink)));
                return;
            }
            // A sink registered twice is kept once, at its first place in the order. Only its
            // address is stored, so the sink must outlive its use by the world.
            if (std::find(w._sinks.begin(), w._sinks.end(), a_sink) == w._sinks.end()) {
                w._sinks.push_back(a_sink);
            }
        }

        // --- the menu-model function's callees -------------------------------------------------

        static void OnNpc(const void* a_npc) { W()._trace.npc.push_back({ a_npc }); }

        static std::uint8_t OnAnimations(const void* a_actor, const void* a_keyword)
        {
            auto& w = W();
            // The answer is recorded beside the arguments, so the trace keeps what was returned
            // even if _animationAnswer changes later.
            w._trace.animations.push_back({ a_actor, a_keyword, w._animationAnswer });
            return w._animationAnswer;
        }

        // Dresses the menu's model in what the actor wears; answers the number of pieces.
        static std::int32_t OnArmour(const GameReference* a_actor, std::uint64_t a_value)
        {
            auto& w = W();
            const auto* ref = w.ReferenceOf(a_actor);
            // The items are copied, so the assignment below works even when the actor is the
            // menu's own actor. An unknown actor gives no fault, but an empty list and the answer
            // -1, which differs from 0 for a known actor wearing nothing.
            std::vector<std::string> items = ref != nullptr ? ref->form.info->armour : std::vector<std::string>{};
            const std::int32_t answer = ref != nullptr ? static_cast<std::int32_t>(items.size()) : -1;
            // The model's armour is replaced, not added to, so an unknown actor leaves it bare.
            if (w._menuActor != nullptr) {
                w._menuActor->form.info->armour = items;
            }
            // The list is moved away here, so the answer and the copy for the model must be made
            // first.
            w._trace.armour.push_back({ a_actor, a_value, answer, std::move(items) });
            return answer;
        }

        // --- virtual tables ------------------------------------------------------------------

        template <int Table, std::size_t Slot>
        static std::uint64_t Trap(const void* a_self)
        {
            static constexpr const char* kTables[] = { "form", "full-name component", "menu", "movie root" };
            W().Fault(fmt::format("the plugin called slot {} of a {} ({}), which it has no business calling", Slot, kTables[Table], Address(a_self)));
            return 0;
        }

        template <int Table, std::size_t Size, std::size_t... Slot>
        static std::array<const void*, Size> Traps(std::index_sequence<Slot...>)
        {
            // Expands to one Trap per index, so position n of the array reports slot n. The index
            // sequence must be as long as Size, or the rest of the array would be null.
            return { reinterpret_cast<const void*>(&Trap<Table, Slot>)... };
        }

        template <int Table, std::size_t Size>
        static std::array<const void*, Size> MakeTable(std::initializer_list<std::pair<std::size_t, const void*>> a_slots)
        {
            // Traps are laid first and the real functions written over them, so a slot left out of
            // a_slots reports a fault when called. The slot numbers must be below Size, as the
            // array doesn't check them.
            auto table = Traps<Table, Size>(std::make_index_sequence<Size>{});
            for (const auto& [slot, function] : a_slots) {
                table[slot] = function;
            }
            return table;
        }
    };

    namespace
    {
        template <class F>
        const void* Fn(F* a_function)
        {
            return reinterpret_cast<const void*>(a_function);
        }
    }

    VTable FormVTable()
    {
        // Built on the first call and kept for the rest of the run, so the returned pointer stays
        // good for the objects that hold it.
        static const auto table = GameOps::MakeTable<0, 96>({ { kSlotFormType, Fn(&GameOps::FormType) }, { kSlotEditorID, Fn(&GameOps::EditorID) } });
        return table.data();
    }

    VTable FullNameVTable()
    {
        static const auto table = GameOps::MakeTable<1, 16>({ { kSlotFullName, Fn(&GameOps::ComponentName) } });
        return table.data();
    }

    VTable MenuVTable()
    {
        static const auto table = GameOps::MakeTable<2, 16>({ { kSlotMenuName, Fn(&GameOps::MenuName) } });
        return table.data();
    }

    VTable MovieRootVTable()
    {
        // The table number picks the trap's wording: 3 is the movie root. It must follow the order
        // of kTables in Trap.
        static const auto table = GameOps::MakeTable<3, 64>({ { kSlotGetVariable, Fn(&GameOps::GetVariable) } });
        return table.data();
    }

    std::vector<Symbol> GameSymbols()
    {
        // Function entries give code to call, while the entries at the end give the address of a
        // variable. Both travel as plain addresses, so nothing here tells a user of the list which
        // kind it has.
        return {
            { 86125, Fn(&GameOps::FormByID) },
            { 198219, Fn(&GameOps::MakeFixedString) },
            { 36754, Fn(&GameOps::ReleaseFixedString) },
            { 1870208, Fn(&GameOps::MenuOpen) },
            { 72986, Fn(&GameOps::RefByHandle) },
            { 35164, Fn(&GameOps::ReleaseRef) },
            { 108949, Fn(&GameOps::InDialogue) },
            { 106562, Fn(&GameOps::Distance) },
            { 171601, Fn(&GameOps::Race) },
            { 170280, Fn(&GameOps::Teammate) },
            { 80343, Fn(&GameOps::HasKeyword) },
            { 106865, Fn(&GameOps::RemoveKeyword) },
            { 106384, Fn(&GameOps::AddKeyword) },
            { 1868757, Fn(&GameOps::LoadGameSource) },
            { 34452, Fn(&GameOps::RegisterSink) },
            { 86218, Fn(&GameOps::NativeFullName) },
            { 211916, Fn(&GameOps::RuntimeCast) },
            { 83208, Fn(&GameOps::ExtraData) },
            { 178605, Fn(&GameOps::Lock) },
            { 178609, Fn(&GameOps::Unlock) },
            { kMenuModelID, Fn(&SimMenuModelSetUp) },
            { 865059, &game::playerCharacter },
            { 878339, &game::ui },
            { 878338, &game::processRegistry },
            { 825890, &game::loadedData },
            { 786265, &game::formClassType },
            { 786269, &game::fullNameType },
        };
    }
}

// C linkage gives the assembly a plain name to call. The NPC is passed straight back after it is
// traced.
extern "C" sim::GameBaseForm* SimNpcForMenuModel(sim::GameBaseForm* a_npc)
{
    sim::GameOps::OnNpc(a_npc);
    return a_npc;
}

extern "C" std::uint8_t SimStartMenuAnimations(sim::GameReference* a_actor, sim::GameBaseForm* a_keyword)
{
    return sim::GameOps::OnAnimations(a_actor, a_keyword);
}

// Returns the count from OnArmour, so -1 reaches the caller when the actor is unknown.
extern "C" std::int32_t SimCopyWornArmour(sim::GameReference* a_actor, std::uint64_t a_value)
{
    return sim::GameOps::OnArmour(a_actor, a_value);
}
