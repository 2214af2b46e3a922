// Extra data: a reference's extra-data list, read under its lock.

#include "Operations.h"

namespace sim
{
    // Looks up the address alone without reading through it, so it can be asked about any pointer
    // before the list is used.
    bool GameOps::KnownList(World& a_world, const GameExtraList* a_list)
    {
        return a_world.Forms().knownLists.contains(a_list);
    }

    // Walks the linked entries and answers the first one of the wanted kind, or null if there is
    // none. The caller is expected to hold the list's lock, taken through Lock.
    GameExtraData* GameOps::ExtraData(World& a_world, const GameExtraList* a_list, std::uint32_t a_kind)
    {
        a_world.Calls().Count(Op::extraData);
        if (!KnownList(a_world, a_list)) {
            a_world.Fault(fmt::format("extra data: {} is no extra-data list of the game", Address(a_list)));
            return nullptr;
        }
        // Reading without the lock is recorded as a fault, but the search still runs and answers
        // as usual.
        if (a_list->lock.count == 0) {
            a_world.Fault("extra data: the list is read without its lock");
        }
        for (auto* entry = a_list->entries; entry != nullptr; entry = entry->next) {
            // Only the low byte of the requested kind counts: 0x12A finds an entry of kind 0x2A.
            if (entry->kind == static_cast<std::uint8_t>(a_kind)) {
                return entry;
            }
        }
        return nullptr;
    }

    // Gets from a lock back to the list that contains it by subtracting the lock's offset within
    // the list. If that offset were 0x20, a lock at 0x5020 would belong to the list at 0x5000. The
    // result counts only if it is a known list.
    GameExtraList* GameOps::ListOfLock(World& a_world, GameLock* a_lock, const char* a_operation)
    {
        auto* list =
            reinterpret_cast<GameExtraList*>(reinterpret_cast<std::byte*>(a_lock) - offsetof(GameExtraList, lock));
        if (a_lock == nullptr || !KnownList(a_world, list)) {
            a_world.Fault(fmt::format("{}: {} is not the lock of an extra-data list", a_operation, Address(a_lock)));
            return nullptr;
        }
        return list;
    }

    void GameOps::Lock(World& a_world, GameLock* a_lock)
    {
        a_world.Calls().Count(Op::lock);
        if (ListOfLock(a_world, a_lock, "lock") != nullptr) {
            // The lock is a plain count, so it nests: two calls to Lock need two calls to Unlock.
            ++a_lock->count;
            a_world.Calls().Took(Resource::lock);
        }
    }

    void GameOps::Unlock(World& a_world, GameLock* a_lock)
    {
        a_world.Calls().Count(Op::unlock);
        if (ListOfLock(a_world, a_lock, "unlock") == nullptr) {
            return;
        }
        // Stopping at zero keeps the count from dropping below it and keeps the tally of returned
        // locks in step with those taken.
        if (a_lock->count == 0) {
            a_world.Fault("unlock of an extra-data list that is not locked");
            return;
        }
        --a_lock->count;
        a_world.Calls().Gave(Resource::lock);
    }
}
