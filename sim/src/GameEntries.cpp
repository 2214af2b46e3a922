// The pool of game entries behind GameThunk.S, and the fault the thunk reports.

#include "GameEntry.h"

#include "Json.h"
#include "World.h"

#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>

extern "C"
{
    // Descriptor i belongs to stub i.
    sim::GameEntry SimGameEntries[GAME_ENTRY_POOL_SIZE];
    extern const std::uint8_t SimGameEntryStubs[];

    // Called by the thunk when its caller's stack is misaligned.
    void SimGameEntryMisaligned(const sim::GameEntry* a_entry, std::uint64_t a_rsp)
    {
        a_entry->world->Fault(
            fmt::format("{} was called with a misaligned stack: RSP {} at entry, RSP + 8 is no multiple of 16",
                a_entry->name, sim::Hex(a_rsp)));
    }
}

namespace sim
{
    // Answers the stub for an entry, and the same stub again when impl, returns and world all
    // match. The name is not compared, so a repeat under another name is still reported under the
    // first.
    const void* EnterThrough(const GameEntry& a_entry)
    {
        static std::mutex lock;
        static std::size_t used = 0;
        // A deque that grows at its end never moves its elements, so the c_str() pointers kept in
        // the descriptors stay valid.
        static std::deque<std::string> names;
        const std::scoped_lock guard{ lock };
        for (std::size_t i = 0; i < used; ++i) {
            if (SimGameEntries[i].impl == a_entry.impl && SimGameEntries[i].returns == a_entry.returns &&
                SimGameEntries[i].world == a_entry.world) {
                return SimGameEntryStubs + i * GAME_ENTRY_STUB_SIZE;
            }
        }
        if (used == GAME_ENTRY_POOL_SIZE) {
            throw std::logic_error("the pool of game entries is used up: raise GAME_ENTRY_POOL_SIZE");
        }
        SimGameEntries[used] = a_entry;
        SimGameEntries[used].name = names.emplace_back(a_entry.name).c_str();
        // The stub address uses the index before the increment: the third entry fills descriptor 2
        // and gets the address 2 * GAME_ENTRY_STUB_SIZE past the first stub.
        return SimGameEntryStubs + used++ * GAME_ENTRY_STUB_SIZE;
    }
}
