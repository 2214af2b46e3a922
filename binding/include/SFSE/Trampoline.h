#pragma once
// SFSE::Trampoline: a block of executable memory within reach of the game's code, handing out
// 14-byte jump stubs so a 5-byte call in the game can reach a hook anywhere in the address space.

#include "SFSE/Instructions.h"
#include "SFSE/StubPool.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace SFSE
{
    class Trampoline
    {
    public:
        using deleter_type = detail::StubPool::deleter_type;

        explicit Trampoline(std::string_view a_name) : _name(a_name) {}
        Trampoline(const Trampoline&) = delete;
        Trampoline& operator=(const Trampoline&) = delete;
        ~Trampoline() = default;  // the pool gives an own block back

        // Takes a_mem (a_size bytes, filled with CC) as the block; a_deleter frees it later, if given.
        void attach(void* a_mem, std::size_t a_size, deleter_type a_deleter = {});
        // Reserves an own block near the end of the game's code section; fatal when none is found.
        void create(std::size_t a_size);

        // Makes the 5 bytes at a_site a branch (a_opcode: a call by default) to a_target through a stub, flushed from
        // the instruction cache. False, with a warning line, when the site's protection cannot be changed: it keeps its
        // bytes.
        bool write_5branch(std::uintptr_t a_site, std::uintptr_t a_target, std::uint8_t a_opcode = detail::kCallOpcode);

        void log_stats() const;
        // The usage line: "<name> => <used>B / <capacity>B (<pct>%)".
        [[nodiscard]] std::string stats_line() const;

        [[nodiscard]] void* block() const noexcept { return _pool.block(); }
        [[nodiscard]] std::size_t capacity() const noexcept { return _pool.capacity(); }
        [[nodiscard]] std::size_t used() const noexcept { return _pool.used(); }

    private:
        [[nodiscard]] static void* do_create(std::size_t a_size, std::uintptr_t a_anchor);

        detail::StubPool _pool;
        std::string _name;
    };

    [[nodiscard]] Trampoline& GetDefaultTrampoline();
}
