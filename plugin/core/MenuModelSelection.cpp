#include "MenuModelSelection.h"

#include "MenuModel.h"

#include <atomic>
#include <thread>

namespace
{
    // Two pointers make no lock-free word, so the cell has a one-flag lock (constant-initialised, which MinGW's
    // std::mutex is not). It is held only while two pointers are copied, so a waiter spins.
    constinit std::atomic_flag g_busy = ATOMIC_FLAG_INIT;
    constinit MenuModelSelection g_selection{ nullptr, nullptr };

    class Held
    {
    public:
        Held() noexcept
        {
            while (g_busy.test_and_set(std::memory_order_acquire)) {
                std::this_thread::yield();
            }
        }
        ~Held() { g_busy.clear(std::memory_order_release); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    };
}

void PublishMenuModelSelection(const MenuModelSelection& a_selection) noexcept
{
    const Held held;
    g_selection = a_selection;
}

void ClearMenuModelSelection() noexcept { PublishMenuModelSelection({ nullptr, nullptr }); }

MenuModelSelection ReadMenuModelSelection() noexcept
{
    const Held held;
    return g_selection;
}

std::optional<MenuModelSelection> UsableSelection(
    const SelectionUser& a_user, const RE::Actor* a_actor, const PluginLog& a_log, std::source_location a_loc)
{
    if (a_actor == nullptr) {
        a_log(LogCall<>(a_user.actorMissing, a_loc));
        return std::nullopt;
    }
    const MenuModelSelection selection = ReadMenuModelSelection();
    if (const auto code = MenuModelValidityCode(selection.target, selection.targetBase);
        code != MenuModelValidity::kUsable) {
        a_log(LogCall<std::uint32_t>(a_user.modelInvalid, a_loc), static_cast<std::uint32_t>(code));
        return std::nullopt;
    }
    return selection;
}
