#pragma once
// A thread that finds every message box of this process, writes its caption and text (and the
// resources outstanding at that moment) to the observation file, and then presses OK, or, in a
// Yes/No box, the player's answer. A fatal
// stop ends the process right after its box closes, so what is written here is all that is left.

#include <atomic>
#include <thread>

namespace sim
{
    class Observer;
    class World;

    class BoxWatcher
    {
    public:
        // a_yes: the player answers Yes to a Yes/No box (else No).
        BoxWatcher(Observer& a_observer, const World& a_world, bool a_yes);
        BoxWatcher(const BoxWatcher&) = delete;
        BoxWatcher& operator=(const BoxWatcher&) = delete;
        ~BoxWatcher();

    private:
        void Run();

        Observer& _observer;
        const World& _world;
        const bool _yes;
        std::atomic<bool> _stop{ false };
        std::thread _thread;
    };
}
