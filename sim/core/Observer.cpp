/*
 * Opens the file once, then turns each record into one line of JSON and writes it out under a
 * lock, so lines from different threads never mix.
 */
#include "Observer.h"

#include <utility>

namespace sim
{
    Observer::Observer(const std::string& a_path, std::function<std::uint64_t()> a_privateBytes) :
        _file(std::fopen(a_path.c_str(), "wb")), _privateBytes(std::move(a_privateBytes))
    {
        if (_file == nullptr) {
            throw ScenarioError("cannot write the observation file " + a_path);
        }
    }

    Observer::~Observer() { std::fclose(_file); }

    void Observer::Write(const char* a_kind, json a_fields)
    {
        a_fields["kind"] = a_kind;
        // Invalid UTF-8 from the plugin (a name, a probe's answer) is replaced, never fatal.
        const auto line = a_fields.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        // The line is complete before the lock is taken, so threads wait for each other only
        // during the write and flush.
        const std::scoped_lock guard{ _lock };
        std::fwrite(line.data(), 1, line.size(), _file);
        std::fflush(_file);
    }
}
