#pragma once
// A thread that finds every message box of this process, writes its caption, text and the resources outstanding to the
// observations, then presses OK or the player's Yes/No answer. A fatal stop ends the process right after its box
// closes, so this is all that is left of it.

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
