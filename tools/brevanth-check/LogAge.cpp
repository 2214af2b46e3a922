/*
 * Judges from file times and a few flags whether a log belongs to the last start, and words the
 * reason for the player. The tests run from the surest to the weakest and the first that holds
 * decides: what proves the log old comes before what only casts doubt, and the comparison with the
 * extender's log comes last.
 */
#include "LogAge.h"

#include <chrono>

#include <fmt/format.h>

namespace check
{
    namespace
    {
        std::string span_text(std::chrono::seconds a_span)
        {
            const auto count = a_span.count();
            const auto unit = [](long long a_n, std::string_view a_name) {
                return fmt::format("{} {}{}", a_n, a_name, a_n == 1 ? "" : "s");
            };
            // Each unit is kept up to twice the next one, rounded down: 119 stays "119 seconds",
            // 120 becomes "2 minutes", 7199 is "119 minutes". So only a span of one second needs
            // the singular.
            if (count < 120) {
                return unit(count, "second");
            }
            if (count < 2 * 3600) {
                return unit(count / 60, "minute");
            }
            if (count < 2 * 86400) {
                return unit(count / 3600, "hour");
            }
            return unit(count / 86400, "day");
        }
    }

    LogAgeFinding judge_log_age(const LogTimes& a_times)
    {
        // Tested first, since the verdict on the folder holds whatever the file times say.
        if (!a_times.loads) {
            return { LogAge::stale,
                "the script extender will not load Brevanth from this folder as it is now (see the verdict), so a "
                "start like that writes no log; "
                "the script extender's own log sfse.txt tells about the last one" };
        }
        if (a_times.readOnly) {
            return { LogAge::stale,
                "the log file is read-only, so no start can empty it and write its own: it stays as it is until "
                "Read-only is cleared in its Properties (or the file is deleted)" };
        }
        if (a_times.folder == LogsFolder::read_only) {
            return { LogAge::stale,
                "its folder cannot be written (it is read-only, or its permissions keep programs out), so no start "
                "can write its log there: make the folder writable" };
        }
        // Strictly later: a plugin with the same time as the log does not make it stale. A missing
        // plugin time skips the test.
        if (a_times.plugin && *a_times.plugin > a_times.log) {
            return { LogAge::stale,
                "Brevanth.dll was installed after this log's last line, so the copy installed since has not run" };
        }
        // Placed after the stale cases because protection proves nothing about this log; earlier,
        // it would hide a certain answer behind "unknown".
        if (a_times.folder == LogsFolder::documents_protected) {
            return { LogAge::unknown,
                "Windows' protection of Documents (\"Controlled folder access\" in Windows Security) is on: it keeps "
                "programs it does not know from writing there, so the game may not have written its log; allow "
                "Starfield.exe through it (Windows Security, Virus & threat protection, Ransomware protection)" };
        }
        if (!a_times.extenderLog) {
            return { LogAge::unknown,
                "there is no sfse.txt beside it to compare with (the script extender leaves the old log when it "
                "refuses Brevanth); the time of "
                "its first line says when its start began" };
        }
        // Equal times count as fresh, so a coarse file clock does not cast doubt on a good log.
        if (*a_times.extenderLog <= a_times.log) {
            return { LogAge::fresh,
                "it was written after the script extender last started the game (its log sfse.txt is older)" };
        }
        // Positive here, as the test above returned otherwise. Parts of a second are cut off, so
        // half a second reads "0 seconds".
        const auto later = std::chrono::duration_cast<std::chrono::seconds>(*a_times.extenderLog - a_times.log);
        return { LogAge::unknown,
            fmt::format("the script extender's log sfse.txt was written {} after this log's last line: if the script "
                        "extender refused Brevanth "
                        "in its last start, this log is from an earlier one; sfse.txt says what it loaded",
                span_text(later)) };
    }
}
