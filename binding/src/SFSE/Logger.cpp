/*
 * Sets up the plugin's log file, writes lines to it and ends the process on a fatal error. setup
 * builds a logger with a file sink and a debugger sink and makes it spdlog's default. The debug,
 * warn, error and critical functions go through write to whichever logger is the default at that
 * moment, so they also work when setup gave up early and left the previous one in place.
 * fatal_error logs its message, shows it in a box and then terminates the process.
 */
#include "SFSE/Logger.h"

#include "SFSE/FatalText.h"
#include "SFSE/PluginVersionData.h"
#include "SFSE/Unicode.h"
#include "SFSE/WidePath.h"

#include <windows.h>
#include <shlobj.h>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/msvc_sink.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <vector>

namespace
{
    // The debugger-output sink passes lines on only while a debugger is attached.
    class debugger_sink final : public spdlog::sinks::msvc_sink_mt
    {
    protected:
        // Asks anew for each line, so a debugger attached later in the run receives the lines from
        // then on.
        void sink_it_(const spdlog::details::log_msg& a_msg) override
        {
            if (::IsDebuggerPresent()) {
                spdlog::sinks::msvc_sink_mt::sink_it_(a_msg);
            }
        }
    };

    spdlog::source_loc to_spdlog(const std::source_location& a_loc) noexcept
    {
        return { a_loc.file_name(), static_cast<int>(a_loc.line()), a_loc.function_name() };
    }

    void write(spdlog::level::level_enum a_level, std::string_view a_message, const std::source_location& a_loc)
    {
        // The message is passed as an argument and not as the format string, so braces inside it,
        // such as "{0}", are printed as they are.
        spdlog::default_logger_raw()->log(to_spdlog(a_loc), a_level, "{}", a_message);
    }

    // The module that holds this code: the plugin DLL, or whichever module links the binding.
    HMODULE own_module() noexcept
    {
        // With the FROM_ADDRESS flag the name parameter carries an address, here that of this very
        // function. UNCHANGED_REFCOUNT takes no reference, so the handle needs no release.
        HMODULE module = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&own_module), &module);
        return module;
    }

    std::wstring own_file_name()
    {
        std::vector<wchar_t> buffer(MAX_PATH);
        for (;;) {
            const DWORD length = ::GetModuleFileNameW(own_module(), buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0) {
                return {};
            }
            // A length equal to the buffer size means the path was cut. The buffer then doubles,
            // from 260 to 520 characters and so on, until the whole path fits.
            if (length < buffer.size()) {
                return SFSE::detail::path_file_name(std::wstring_view(buffer.data(), length));
            }
            buffer.resize(buffer.size() * 2);
        }
    }
}

namespace SFSE::log
{
    std::optional<std::wstring> log_directory()
    {
        wchar_t* known = nullptr;
        const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known);
        if (SUCCEEDED(result) && known != nullptr) {
            auto path = detail::join_path(known, L"My Games\\Starfield\\SFSE\\Logs");
            ::CoTaskMemFree(known);
            return path;
        }
        // When setup is the caller, its own logger does not exist yet, so this line goes to the
        // earlier default logger.
        error("failed to get known folder path");
        // The shell asks for the buffer to be freed whether or not the call succeeded.
        if (known != nullptr) {
            ::CoTaskMemFree(known);
        }
        return std::nullopt;
    }

    void setup()
    {
        auto folder = log_directory();
        if (!folder) {
            return;
        }

        // GetProcAddress finds exported data as well as functions, so the result is the address of
        // the version record itself. Without that export the display name stays empty and the file
        // is called ".log".
        const auto* record =
            reinterpret_cast<const PluginVersionData*>(::GetProcAddress(own_module(), kVersionDataExport));
        const std::string display_name = record != nullptr ? std::string(record->displayName) : std::string{};
        const auto name = detail::utf8_to_utf16(fmt::format("{}.log", display_name));
        if (!name) {
            return;
        }
        const auto path = detail::join_path(*folder, *name);

        // A log file that cannot be opened costs the log, not the game. The path stays wide (SPDLOG_WCHAR_FILENAMES)
        // for a Documents folder outside the ANSI code page.
        try {
            // The second argument empties an existing file when it is opened.
            auto file_sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
            auto debug_sink = std::make_shared<debugger_sink>();
            auto logger = std::make_shared<spdlog::logger>("SFSE", spdlog::sinks_init_list{ file_sink, debug_sink });
            // Debug lines, the trampoline's usage line among them, fall below this level and are
            // dropped. Flushing from info upwards writes each accepted line out at once;
            // fatal_error needs this, because TerminateProcess does not flush the program's
            // buffers.
            logger->set_level(spdlog::level::info);
            logger->flush_on(spdlog::level::info);
            logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
                "[%Y-%m-%d %H:%M:%S.%f] [%n] [%l] [%s:%#] %v", spdlog::pattern_time_type::local, "\r\n"));
            // Comes last, so that a failure in the steps above leaves the old default logger in
            // place to take the handler's message.
            spdlog::set_default_logger(std::move(logger));
        } catch (const std::exception& e) {
            error(fmt::format("failed to open log file: {}", e.what()));
        }
    }

    void debug(std::string_view a_message, std::source_location a_loc)
    {
        write(spdlog::level::debug, a_message, a_loc);
    }
    void warn(std::string_view a_message, std::source_location a_loc) { write(spdlog::level::warn, a_message, a_loc); }
    void error(std::string_view a_message, std::source_location a_loc) { write(spdlog::level::err, a_message, a_loc); }
    void critical(std::string_view a_message, std::source_location a_loc)
    {
        write(spdlog::level::critical, a_message, a_loc);
    }
}

namespace SFSE
{
    void fatal_error(std::string_view a_message, std::source_location a_loc)
    {
        const auto body_text = detail::fatal_body(a_loc.file_name(), a_loc.line(), a_message);
        auto body = detail::utf8_to_utf16(body_text);
        if (!body) {
            // The box still appears when the text cannot be converted; the log line below uses the
            // UTF-8 message and is not affected.
            body = L"<character encoding error>";
        }
        const auto caption = own_file_name();

        // Logged before the box, which blocks until someone closes it, so the line is written even
        // if the process is killed in the meantime.
        log::critical(a_message, a_loc);
        ::MessageBoxW(nullptr, body->c_str(), caption.empty() ? nullptr : caption.c_str(), 0);
        ::TerminateProcess(::GetCurrentProcess(), 1);
        for (;;) {
            ::Sleep(INFINITE);  // TerminateProcess does not return for the current process
        }
    }
}
