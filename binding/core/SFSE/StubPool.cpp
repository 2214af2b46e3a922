/*
 * Hands out jump stubs from one attached block, front to back, one per target; the map remembers
 * each until release clears it.
 */
#include "SFSE/StubPool.h"

#include "SFSE/Instructions.h"

#include <cstring>
#include <utility>

namespace SFSE::detail
{
    void StubPool::attach(void* a_mem, std::size_t a_size, deleter_type a_deleter)
    {
        if (a_mem != nullptr) {
            std::memset(a_mem, 0xCC, a_size);
        }
        // Must run before the fields change, since it passes the old block and capacity to the old
        // deleter.
        release();
        _deleter = std::move(a_deleter);
        _data = static_cast<std::byte*>(a_mem);
        _capacity = a_size;
        _size = 0;
    }

    void StubPool::release()
    {
        if (_data != nullptr && _deleter) {
            _deleter(_data, _capacity);
        }
        _stubs.clear();
        _deleter = nullptr;
        _data = nullptr;
        _capacity = 0;
        _size = 0;
    }

    StubPool::Stub StubPool::stub_for(std::uintptr_t a_target)
    {
        if (const auto it = _stubs.find(a_target); it != _stubs.end()) {
            return { it->second, false };
        }
        // _size never exceeds _capacity, so the subtraction cannot wrap.
        if (_capacity - _size < sizeof(JumpStub)) {
            return { nullptr, false };
        }
        auto* stub = _data + _size;
        _size += sizeof(JumpStub);
        _stubs.emplace(a_target, stub);
        // True marks a new slot, whose jump is not written here.
        return { stub, true };
    }
}
