#pragma once
// The observation file: one JSON object per line, flushed at once, so a run that ends abruptly (a fatal stop) still
// leaves what it saw. Lines come from the main thread and the box watcher. Also the benchmarks' clock and memory
// measure.

#include "Json.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace sim
{
    class Observer
    {
    public:
        // a_privateBytes reads the process's private memory in bytes (none: 0).
        explicit Observer(const std::string& a_path, std::function<std::uint64_t()> a_privateBytes = {});
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        ~Observer();

        // Writes {"kind": a_kind, ...a_fields}.
        void Write(const char* a_kind, json a_fields = json::object());

        // For the benchmarks.
        [[nodiscard]] std::uint64_t PrivateBytes() const { return _privateBytes ? _privateBytes() : 0; }

        // For the benchmarks.
        [[nodiscard]] static std::int64_t Nanoseconds()
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
        }

    private:
        std::FILE* _file{ nullptr };
        std::function<std::uint64_t()> _privateBytes;
        std::mutex _lock;
    };
}
