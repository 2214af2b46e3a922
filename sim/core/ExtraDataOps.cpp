// Extra data: a reference's extra-data list, read under its lock.

#include "Operations.h"

namespace sim
{
    bool GameOps::KnownList(const GameExtraList* a_list) { return W().Forms().knownLists.contains(a_list); }

    GameExtraData* GameOps::ExtraData(const GameExtraList* a_list, std::uint32_t a_kind)
    {
        auto& w = W();
        w.Calls().Count(Op::extraData);
        if (!KnownList(a_list)) {
            w.Fault(fmt::format("extra data: {} is no extra-data list of the game", Address(a_list)));
            return nullptr;
        }
        if (a_list->lock.count == 0) {
            w.Fault("extra data: the list is read without its lock");
        }
        for (auto* entry = a_list->entries; entry != nullptr; entry = entry->next) {
            if (entry->kind == static_cast<std::uint8_t>(a_kind)) {
                return entry;
            }
        }
        return nullptr;
    }

    GameExtraList* GameOps::ListOfLock(GameLock* a_lock, const char* a_operation)
    {
        auto* list =
            reinterpret_cast<GameExtraList*>(reinterpret_cast<std::byte*>(a_lock) - offsetof(GameExtraList, lock));
        if (a_lock == nullptr || !KnownList(list)) {
            W().Fault(fmt::format("{}: {} is not the lock of an extra-data list", a_operation, Address(a_lock)));
            return nullptr;
        }
        return list;
    }

    void GameOps::Lock(GameLock* a_lock)
    {
        auto& w = W();
        w.Calls().Count(Op::lock);
        if (ListOfLock(a_lock, "lock") != nullptr) {
            ++a_lock->count;
            w.Calls().Took(Resource::lock);
        }
    }

    void GameOps::Unlock(GameLock* a_lock)
    {
        auto& w = W();
        w.Calls().Count(Op::unlock);
        if (ListOfLock(a_lock, "unlock") == nullptr) {
            return;
        }
        if (a_lock->count == 0) {
            w.Fault("unlock of an extra-data list that is not locked");
            return;
        }
        --a_lock->count;
        w.Calls().Gave(Resource::lock);
    }
}
