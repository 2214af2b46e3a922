#pragma once
// References by handle: the game's look-up into a reference holder, and giving the reference back.

#include "RE/TESObjectREFR.h"

#include <cstdint>

namespace Brevanth
{
    // Stays empty when the handle names no live reference. A zero handle or a holder already in use is a parameter
    // error: nothing is called and the holder is left as it was.
    void LookupREFRByHandle(const std::uint32_t& a_handle, RE::NiPointer<RE::TESObjectREFR>& a_out);

    void ReleaseREFRHolder(RE::NiPointer<RE::TESObjectREFR>& a_holder);

    // Held for this object's lifetime and given back on every way out of the scope.
    class HeldREFR
    {
    public:
        explicit HeldREFR(std::uint32_t a_handle) { LookupREFRByHandle(a_handle, _holder); }
        HeldREFR(const HeldREFR&) = delete;
        HeldREFR& operator=(const HeldREFR&) = delete;
        ~HeldREFR() { ReleaseREFRHolder(_holder); }

        [[nodiscard]] RE::TESObjectREFR* get() const noexcept { return _holder.get(); }

    private:
        RE::NiPointer<RE::TESObjectREFR> _holder;
    };
}
