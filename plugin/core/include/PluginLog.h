#pragma once
// The writer of the catalogue's lines, made with its gate (bLogging as the caller read it). While the gate is shut it
// builds no text: a field given as a function is not called.

#include "LogCatalogue.h"

#include <fmt/format.h>

#include <concepts>
#include <source_location>
#include <string>
#include <type_traits>

// Where a line goes: the log the binding set up in the DLL (PluginLog.cpp); the native tests bring
// their own.
void WritePluginLine(LogLevel a_level, const std::string& a_line, std::source_location a_loc);

using PluginLineSink = decltype(&WritePluginLine);

// A field as given (a value), or as the function that makes it.
template <class T>
decltype(auto) LogField(const T& a_field)
{
    if constexpr (std::invocable<const T&>) {
        return a_field();
    } else {
        return (a_field);
    }
}

template <class T>
using LogFieldType = decltype(LogField(std::declval<const T&>()));

// An entry of the catalogue and where it is written from, taken for fields of the types Given.
template <class... Given>
class LogCall
{
public:
    template <class... Fields>
    requires(sizeof...(Fields) == sizeof...(Given) && (std::convertible_to<LogFieldType<Given>, Fields> && ...))
        // NOLINTNEXTLINE(google-explicit-constructor): a call names the entry alone
        LogCall(const LogEntry<Fields...>& a_entry, std::source_location a_where = std::source_location::current())
    noexcept :
        _origin(a_entry.origin),
        _level(a_entry.level),
        _format(a_entry.Format()),
        _text(&Text<Fields...>),
        _where(a_where)
    {}

    [[nodiscard]] LogLevel Level() const noexcept { return _level; }
    [[nodiscard]] std::source_location Where() const noexcept { return _where; }
    [[nodiscard]] std::string Line(const Given&... a_fields) const
    {
        return fmt::format("[{}] {}", _origin, _text(_format, a_fields...));
    }

private:
    template <class... Fields>
    static std::string Text(std::string_view a_format, const Given&... a_fields)
    {
        return fmt::vformat(a_format, fmt::make_format_args(static_cast<Fields>(LogField(a_fields))...));
    }

    std::string_view _origin;
    LogLevel _level;
    std::string_view _format;
    std::string (*_text)(std::string_view, const Given&...);
    std::source_location _where;
};

class PluginLog
{
public:
    constexpr explicit PluginLog(bool a_on, PluginLineSink a_sink = &WritePluginLine) noexcept :
        _on(a_on), _sink(a_sink)
    {}

    [[nodiscard]] constexpr bool On() const noexcept { return _on; }

    template <class... Given>
    void operator()(LogCall<std::type_identity_t<Given>...> a_call, const Given&... a_fields) const
    {
        if (_on) {
            _sink(a_call.Level(), a_call.Line(a_fields...), a_call.Where());
        }
    }

private:
    bool _on;
    PluginLineSink _sink;
};
