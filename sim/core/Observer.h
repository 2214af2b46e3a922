#pragma once
// The observation file: one JSON object per line, each flushed as soon as it is written, so a run
// that ends abruptly (a fatal stop ends the process at once) still leaves what it saw on disk.
// Lines may come from the host's main thread and from the message-box watcher.

#include "Json.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace sim
{
    class Observer
    {
    public:
        explicit Observer(const std::string& a_path);
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        ~Observer();

        // Writes {"kind": a_kind, ...a_fields}.
        void Write(const char* a_kind, json a_fields = json::object());

    private:
        std::FILE* _file{ nullptr };
        std::mutex _lock;
    };
}
