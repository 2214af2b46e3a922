#pragma once
// The process's private memory, for the benchmarks the observer serves.

#include <cstdint>

namespace sim
{
    // The commit charge, which Windows reports as both PagefileUsage and PrivateUsage; Wine fills only the first.
    [[nodiscard]] std::uint64_t ProcessPrivateBytes();
}
