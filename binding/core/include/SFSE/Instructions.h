#pragma once
// The 14-byte jump stub and the 5-byte branch a call-site hook is made of, byte for byte; the trampoline writes them
// and the displaced-callee reader reads them.

#include <bit>
#include <cstdint>
#include <cstring>

namespace SFSE::detail
{
    static_assert(
        std::endian::native == std::endian::little, "the structs hold their fields in the instructions' byte order");

    inline constexpr std::uint8_t kCallOpcode = 0xE8;  // CALL rel32
    inline constexpr std::uint8_t kJumpOpcode = 0xE9;  // JMP rel32

#pragma pack(push, 1)
    // FF25 00000000 <target>: JMP [RIP+0], through the 64-bit address stored right after it.
    struct JumpStub
    {
        std::uint8_t opcode[2]{ 0xFF, 0x25 };  // FF 25: JMP r/m64, the operand RIP-relative
        std::int32_t displacement{ 0 };        // 00000000: the operand is the next 8 bytes
        std::uint64_t target{ 0 };             // the absolute address jumped to
    };
    static_assert(sizeof(JumpStub) == 14);

    // E8 <rel32>: CALL rel32 (E9: JMP rel32), relative to the first byte after the 5 bytes.
    struct RelativeBranch
    {
        std::uint8_t opcode{ kCallOpcode };
        std::int32_t displacement{ 0 };

        [[nodiscard]] constexpr std::uintptr_t target(std::uintptr_t a_site) const noexcept
        {
            return a_site + sizeof(RelativeBranch) +
                static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement));
        }
    };
    static_assert(sizeof(RelativeBranch) == 5);
#pragma pack(pop)

    // a_address need not be aligned.
    template <class Instruction>
    [[nodiscard]] Instruction read_instruction(std::uintptr_t a_address) noexcept
    {
        Instruction instruction;
        std::memcpy(&instruction, reinterpret_cast<const void*>(a_address), sizeof(instruction));
        return instruction;
    }
}
