#pragma once
// Game objects of plain memory for the plugin's native tests: bytes at the game's offsets whose
// first field points to a table of plain functions in slot order, as the game's objects do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct FakeObject
{
    alignas(16) std::array<std::byte, 0x400> bytes{};
    std::array<void*, 80> vtable{};
    std::uint8_t formType{ 0 };
    const char* text{ nullptr };  // the answer of the text slot (editor ID, menu name, ...)

    FakeObject()
    {
        void* table = vtable.data();
        std::memcpy(bytes.data(), &table, sizeof(table));
        vtable[34] = reinterpret_cast<void*>(&FormTypeSlot);
        vtable[77] = reinterpret_cast<void*>(&TextSlot);
        vtable[3] = reinterpret_cast<void*>(&TextSlot);
    }
    FakeObject(const FakeObject&) = delete;

    template <class T>
    void Set(std::size_t a_offset, T a_value)
    {
        std::memcpy(bytes.data() + a_offset, &a_value, sizeof(T));
    }

    template <class T>
    T* As()
    {
        return reinterpret_cast<T*>(bytes.data());
    }

private:
    static FakeObject* Self(void* a_self) { return reinterpret_cast<FakeObject*>(a_self); }
    static std::uint8_t FormTypeSlot(void* a_self) { return Self(a_self)->formType; }
    static const char* TextSlot(void* a_self) { return Self(a_self)->text; }
};
