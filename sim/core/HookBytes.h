#pragma once
// The host's own transcription of a hook's two instructions, read back to report where the menu-model calls lead. Not
// the plugin's header: a fault in the plugin's layout must show as a wrong report.

#include <cstdint>
#include <cstring>

namespace sim
{
    inline constexpr std::uint8_t kRelativeCall = 0xE8;

#pragma pack(push, 1)
    // E8 <rel32>: CALL rel32, relative to the byte after its 5 bytes.
    struct SiteCall
    {
        std::uint8_t opcode;
        std::int32_t displacement;
    };
    static_assert(sizeof(SiteCall) == 5);

    // FF25 00000000 <target>: JMP [RIP+0], through the 8-byte address that follows it.
    struct SiteStub
    {
        std::uint8_t jump[6];  // FF 25 00 00 00 00
        std::uint64_t target;
    };
    static_assert(sizeof(SiteStub) == 14);
#pragma pack(pop)

    inline constexpr std::uint8_t kStubJump[sizeof(SiteStub::jump)] = { 0xFF, 0x25, 0, 0, 0, 0 };

    // a_at need not be aligned.
    template <class Instruction>
    [[nodiscard]] Instruction ReadInstruction(const std::uint8_t* a_at) noexcept
    {
        Instruction instruction;
        std::memcpy(&instruction, a_at, sizeof(instruction));
        return instruction;
    }

    [[nodiscard]] inline const std::uint8_t* CallTarget(const std::uint8_t* a_site) noexcept
    {
        return a_site + sizeof(SiteCall) + ReadInstruction<SiteCall>(a_site).displacement;
    }

    [[nodiscard]] inline SiteStub MakeStub(std::uint64_t a_target) noexcept
    {
        SiteStub stub{};
        std::memcpy(stub.jump, kStubJump, sizeof(kStubJump));
        stub.target = a_target;
        return stub;
    }

    // Whether a stub starts at a_at; only its first 6 bytes are read.
    [[nodiscard]] inline bool IsStub(const std::uint8_t* a_at) noexcept
    {
        return std::memcmp(a_at, kStubJump, sizeof(kStubJump)) == 0;
    }
}
