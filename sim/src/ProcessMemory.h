#pragma once
// The process's private memory, for the benchmarks the observer serves.

#include <cstdint>

namespace sim
{
    // Its commit charge in bytes, which Windows reports as PagefileUsage as well as PrivateUsage
    // (Wine fills only the first).
    [[nodiscard]] std::uint64_t ProcessPrivateBytes();
}
