// References and actors: handles and held references, dialogue, distance, race, teammates and
// keywords.

#include "Operations.h"

#include <algorithm>
#include <cmath>

namespace sim
{
    // Finds the reference for a handle and writes it to the caller's holder, raising that
    // reference's held count by one. Each successful lookup therefore has to be paired with one
    // ReleaseRef. An unknown handle is no fault: the holder gets null and nothing is counted as
    // taken.
    void GameOps::RefByHandle(World& a_world, const std::uint32_t* a_handle, GameReference** a_holder)
    {
        a_world.Calls().Count(Op::refByHandle);
        if (a_handle == nullptr || a_holder == nullptr) {
            a_world.Fault("reference by handle: null handle or holder");
            return;
        }
        a_world.Calls().HandleLookedUp(*a_handle);
        // An occupied holder is reported, yet the lookup goes on and overwrites the pointer. The
        // held count of the old reference stays up, since nothing releases it here.
        if (*a_holder != nullptr) {
            a_world.Fault("reference by handle: the holder already holds a reference, which is now lost");
        }
        const auto it = a_world.Forms().byHandle.find(*a_handle);
        if (it == a_world.Forms().byHandle.end()) {
            *a_holder = nullptr;
            return;
        }
        *a_holder = it->second;
        // The map starts a new entry at 0, so a first lookup makes the count 1 and a second lookup
        // of the same reference makes it 2, which then takes two releases.
        ++a_world.Forms().held[it->second];
        a_world.Calls().Took(Resource::reference);
    }

    // Undoes one RefByHandle by lowering the held count of the reference. It works on the
    // reference itself and not on the holder, so the caller's pointer is left as it was.
    void GameOps::ReleaseRef(World& a_world, GameReference* a_ref)
    {
        a_world.Calls().Count(Op::releaseRef);
        if (ExpectReference(a_world, a_ref, "release a reference", 1) == nullptr) {
            return;
        }
        // Indexing creates a zero entry for a reference that was never looked up, so that case and
        // one already released as often as it was taken both end in the test for zero below.
        auto& held = a_world.Forms().held[a_ref];
        if (held == 0) {
            a_world.Fault(fmt::format("release of reference {} that is not held", Hex(a_ref->form.formID)));
            return;
        }
        // The entry remains in the map at 0 after the last release, so being present in the map
        // does not mean being held; only a count above 0 does.
        --held;
        a_world.Calls().Gave(Resource::reference);
    }

    // Takes the address of a slot that holds the reference, not the reference itself, and answers
    // through a_result. If the reference in the slot is not accepted, the result is 0; if the slot
    // or the result pointer is null, nothing is written.
    void GameOps::InDialogue(
        World& a_world, GameReference** a_ref, std::uint64_t a_zero1, std::uint64_t a_zero2, std::uint32_t* a_result)
    {
        a_world.Calls().Count(Op::inDialogue);
        ExpectZero(a_world, a_zero1, "in dialogue", 2);
        ExpectZero(a_world, a_zero2, "in dialogue", 3);
        if (a_ref == nullptr || a_result == nullptr) {
            a_world.Fault("in dialogue: null reference slot or result");
            return;
        }
        const auto* ref = ExpectReference(a_world, *a_ref, "in dialogue", 1);
        *a_result = ref != nullptr ? ref->form.info->dialogue : 0;
    }

    // Straight-line distance over all three axes: from (0, 0, 0) to (3, 4, 12) it is the root of 9
    // + 16 + 144, which is 13. A rejected reference gives 0, the same answer as for two references
    // at one spot, so only the fault record can tell them apart.
    float GameOps::Distance(
        World& a_world, const GameReference* a_first, const GameReference* a_second, std::uint64_t a_zero)
    {
        a_world.Calls().Count(Op::distance);
        ExpectZero(a_world, a_zero, "distance", 3);
        if (ExpectReference(a_world, a_first, "distance", 1) == nullptr ||
            ExpectReference(a_world, a_second, "distance", 2) == nullptr) {
            return 0.0F;
        }
        const float dx = a_first->position[0] - a_second->position[0];
        const float dy = a_first->position[1] - a_second->position[1];
        const float dz = a_first->position[2] - a_second->position[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Answers the race stored in a base form. A reference gets null, because the race is read as a
    // field of GameBaseForm and a reference has a different layout.
    GameForm* GameOps::Race(World& a_world, std::uint64_t a_zero1, std::uint64_t a_zero2, const GameBaseForm* a_npc)
    {
        a_world.Calls().Count(Op::race);
        ExpectZero(a_world, a_zero1, "race", 1);
        ExpectZero(a_world, a_zero2, "race", 2);
        const auto* info = ExpectForm(a_world, a_npc, "race", 3);
        return info != nullptr && !info->reference ? a_npc->race : nullptr;
    }

    // The answer comes from the teammate flag in the reference's own record; a rejected actor
    // counts as no teammate.
    bool GameOps::Teammate(World& a_world, std::uint64_t a_zero1, std::uint64_t a_zero2, const GameReference* a_actor)
    {
        a_world.Calls().Count(Op::teammate);
        ExpectZero(a_world, a_zero1, "player teammate", 1);
        ExpectZero(a_world, a_zero2, "player teammate", 2);
        const auto* ref = ExpectReference(a_world, a_actor, "player teammate", 3);
        return ref != nullptr && ref->form.info->teammate;
    }

    // Keywords are compared by address, not by form ID or editor ID, so the caller must pass the
    // same form object that was added to the list.
    bool GameOps::HasKeyword(World& a_world, const GameReference* a_ref, const GameForm* a_keyword)
    {
        a_world.Calls().Count(Op::hasKeyword);
        const auto* ref = ExpectReference(a_world, a_ref, "has keyword", 1);
        if (ref == nullptr || ExpectForm(a_world, a_keyword, "has keyword", 2) == nullptr) {
            return false;
        }
        const auto& keywords = ref->form.info->keywords;
        return std::find(keywords.begin(), keywords.end(), a_keyword) != keywords.end();
    }

    // Erases from the same list that HasKeyword reads, so the next query sees the change. A
    // keyword the actor does not have is no fault and leaves the list alone.
    void GameOps::RemoveKeyword(World& a_world, GameReference* a_actor, GameForm* a_keyword)
    {
        a_world.Calls().Count(Op::removeKeyword);
        auto* ref = ExpectReference(a_world, a_actor, "remove keyword", 1);
        if (ref == nullptr || ExpectForm(a_world, a_keyword, "remove keyword", 2) == nullptr) {
            return;
        }
        auto& keywords = ref->form.info->keywords;
        const auto it = std::find(keywords.begin(), keywords.end(), a_keyword);
        // One erase is enough for a keyword added through AddKeyword, which never stores a second
        // copy.
        if (it != keywords.end()) {
            keywords.erase(it);
        }
    }

    // Adds the keyword at the end of the reference's list unless it is there already, so repeated
    // calls leave one entry and one RemoveKeyword undoes them all.
    void GameOps::AddKeyword(World& a_world, GameReference* a_actor, GameForm* a_keyword)
    {
        a_world.Calls().Count(Op::addKeyword);
        auto* ref = ExpectReference(a_world, a_actor, "add keyword", 1);
        if (ref == nullptr || ExpectForm(a_world, a_keyword, "add keyword", 2) == nullptr) {
            return;
        }
        auto& keywords = ref->form.info->keywords;
        if (std::find(keywords.begin(), keywords.end(), a_keyword) == keywords.end()) {
            keywords.push_back(a_keyword);
        }
    }
}
