/*
 * Reports what the host has counted, as JSON: resources taken and given back, calls per operation,
 * looked-up IDs, and faults. Faults go to the observer at once and are also kept in a list guarded
 * by _faultLock. TakeCallLog empties the call counts and lookups but leaves resource counts and
 * faults in place.
 */
#include "Ledger.h"

#include "Observer.h"

#include <iterator>

namespace sim
{
    Ledger::Ledger(Observer& a_observer) : _observer(a_observer) {}

    json Ledger::Outstanding() const
    {
        // 3 taken and 2 given leave 1 outstanding; a negative number means more was given back
        // than taken.
        const auto entry = [&](Resource a_resource, const char* a_took, const char* a_gave) {
            const int taken = _taken[static_cast<std::size_t>(a_resource)];
            const int given = _given[static_cast<std::size_t>(a_resource)];
            return json{ { a_took, taken }, { a_gave, given }, { "outstanding", taken - given } };
        };
        return {
            { "fixedStrings", entry(Resource::fixedString, "made", "released") },
            { "references", entry(Resource::reference, "lookedUp", "released") },
            { "locks", entry(Resource::lock, "taken", "released") },
        };
    }

    void Ledger::Fault(std::string a_text)
    {
        // Must come before the move below, which gives the text away; the lock is not yet held
        // while the observer writes.
        _observer.Write("fault", { { "text", a_text } });
        const std::scoped_lock guard{ _faultLock };
        _faults.push_back(std::move(a_text));
    }

    json Ledger::Faults() const
    {
        const std::scoped_lock guard{ _faultLock };
        return _faults;
    }

    json Ledger::CallLog() const
    {
        // Indexed by Op, so the names must stand in its order. The assertion below catches a
        // missing name but not two swapped ones.
        static constexpr const char* kNames[] = {
            "formById",
            "makeFixedString",
            "releaseFixedString",
            "menuOpen",
            "refByHandle",
            "releaseRef",
            "inDialogue",
            "distance",
            "race",
            "teammate",
            "hasKeyword",
            "removeKeyword",
            "addKeyword",
            "loadGameSource",
            "registerSink",
            "nativeFullName",
            "runtimeCast",
            "extraData",
            "lock",
            "unlock",
            "formType",
            "editorId",
            "fullName",
            "menuName",
            "getVariable",
        };
        static_assert(std::size(kNames) == static_cast<std::size_t>(Op::total));
        // Starts as an object so that a log without calls shows {} and not null; operations with a
        // zero count are left out.
        json calls = json::object();
        for (std::size_t i = 0; i < _calls.size(); ++i) {
            if (_calls[i] != 0) {
                calls[kNames[i]] = _calls[i];
            }
        }
        return { { "calls", calls }, { "formLookups", _formLookups }, { "handleLookups", _handleLookups } };
    }

    json Ledger::TakeCallLog()
    {
        // Copied before the clearing, so each log covers the time since the previous take.
        json log = CallLog();
        _calls.fill(0);
        _formLookups.clear();
        _handleLookups.clear();
        return log;
    }
}
