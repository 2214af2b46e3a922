#pragma once
// The host's ledger of what the plugin did to the game: calls per operation since the last look (with the form IDs and
// handles looked up), resources taken and given back, and faults, each written to the observations as it happens.

#include "Json.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim
{
    class Observer;

    enum class Op : std::size_t
    {
        formById,
        makeFixedString,
        releaseFixedString,
        menuOpen,
        refByHandle,
        releaseRef,
        inDialogue,
        distance,
        race,
        teammate,
        hasKeyword,
        removeKeyword,
        addKeyword,
        loadGameSource,
        registerSink,
        nativeFullName,
        runtimeCast,
        extraData,
        lock,
        unlock,
        formType,
        editorID,
        fullName,
        menuName,
        getVariable,
        total
    };

    // What the plugin must give back: fixed strings, looked-up references, extra-data locks.
    enum class Resource : std::size_t
    {
        fixedString,
        reference,
        lock,
        total
    };

    class Ledger
    {
    public:
        explicit Ledger(Observer& a_observer);
        Ledger(const Ledger&) = delete;
        Ledger& operator=(const Ledger&) = delete;

        void Count(Op a_op) noexcept { ++_calls[static_cast<std::size_t>(a_op)]; }
        void FormLookedUp(std::uint32_t a_formID) { _formLookups.push_back(a_formID); }
        void HandleLookedUp(std::uint32_t a_handle) { _handleLookups.push_back(a_handle); }

        // Safe from any thread.
        void Took(Resource a_resource) noexcept { ++_taken[static_cast<std::size_t>(a_resource)]; }
        void Gave(Resource a_resource) noexcept { ++_given[static_cast<std::size_t>(a_resource)]; }
        // {"fixedStrings": {"made", "released", "outstanding"}, "references": {"lookedUp", ...},
        //  "locks": {"taken", ...}}
        [[nodiscard]] json Outstanding() const;

        // Records something the plugin did that the game would not accept; safe from any thread.
        void Fault(std::string a_text);
        [[nodiscard]] json Faults() const;

        // {"calls": {name: count}, "formLookups", "handleLookups"}; Take* starts the next count afresh.
        [[nodiscard]] json CallLog() const;
        [[nodiscard]] json TakeCallLog();

    private:
        Observer& _observer;
        std::array<int, static_cast<std::size_t>(Op::total)> _calls{};
        std::vector<std::uint32_t> _formLookups;
        std::vector<std::uint32_t> _handleLookups;
        std::array<std::atomic<int>, static_cast<std::size_t>(Resource::total)> _taken{};
        std::array<std::atomic<int>, static_cast<std::size_t>(Resource::total)> _given{};
        mutable std::mutex _faultLock;
        std::vector<std::string> _faults;
    };
}
