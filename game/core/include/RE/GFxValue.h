#pragma once
// GFxValue: the Scaleform value record the movie root fills, 48 bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace RE
{
    struct GFxValue
    {
        enum : std::uint32_t
        {
            kTypeMask = 0x8F,     // the low four bits and bit 7
            kManagedFlag = 0x40,  // strings only: the payload points to a pointer to the text

            kBoolean = 2,
            kInt = 3,
            kUInt = 4,
            kNumber = 5,
            kString = 6,
            kWideString = 7,
        };

        [[nodiscard]] std::uint32_t GetTypeCode() const noexcept { return type & kTypeMask; }
        [[nodiscard]] bool IsManaged() const noexcept { return (type & kManagedFlag) != 0; }

        template <class T>
        [[nodiscard]] T GetPayload() const noexcept
        {
            static_assert(sizeof(T) <= sizeof(payload));
            T value;
            std::memcpy(&value, payload, sizeof(T));
            return value;
        }

        std::byte reserved00[0x18];  // 00: the game's own (object interface, ...)
        std::uint32_t type;          // 18
        std::uint32_t pad1C;         // 1C
        std::byte payload[8];        // 20
        std::byte reserved28[8];     // 28
    };
    static_assert(sizeof(GFxValue) == 48);
    static_assert(offsetof(GFxValue, type) == 0x18);
    static_assert(offsetof(GFxValue, payload) == 0x20);
}
