// The check's first lines: what a player who reads only the first screen needs.

#include "Check.h"

namespace check
{
    namespace
    {
        constexpr std::string_view kStarts = "Brevanth will start at the next start of the game.";
        constexpr std::string_view kStartLoader = "Start the game with sfse_loader.exe in the game folder: started "
                                                  "from Steam or from Starfield.exe, the game runs without the "
                                                  "script extender, and so without Brevanth.";
        constexpr std::string_view kStartProton = "Start the game through sfse_loader.exe: set the launch options in "
                                                  "Steam as the launch note below says.";

        std::vector<std::string> lines_of(const Plain& a_plain)
        {
            std::vector<std::string> out{ a_plain.first };
            if (!a_plain.todo.empty()) {
                out.push_back(a_plain.todo);
            }
            return out;
        }
    }

    // The order sets the priority: an outcome other than starts hides any concern, and a concern
    // in turn replaces the message that all is ready. A player thus gets one subject at a time.
    std::vector<std::string> first_lines(const Report& a_report)
    {
        if (a_report.verdict.outcome != Outcome::starts) {
            return lines_of(a_report.verdict.plain);
        }
        if (a_report.concern) {
            return lines_of(*a_report.concern);
        }
        // Reached with a starting outcome and no concern; the second line depends on Proton, where
        // the loader is set in Steam's launch options.
        return { std::string(kStarts), std::string(a_report.proton ? kStartProton : kStartLoader) };
    }
}
