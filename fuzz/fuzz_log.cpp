// libFuzzer target over brevanth-check's reading of the plugin's log: any bytes get a story of at
// least one sentence, and a log that reads as Brevanth's names the time it began.

#include "LogExplain.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const auto story = check::explain_log(std::string_view(reinterpret_cast<const char*>(a_data), a_size));
    if (story.story.empty() ||
        (story.readable && a_size > 0 && story.started.empty() &&
            story.story.front().find("began at") == std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
