// brevanth-check's log reader: any bytes get a story of at least one sentence, a log that reads as
// Brevanth's names the time it began, and the story is the same in one piece or several.

#include "LogExplain.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_data, std::size_t a_size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(a_data), a_size);
    const auto story = check::explain_log(bytes);
    if (story.story.empty() ||
        (story.readable && !story.story.front().starts_with("The start this log records began at") &&
            !story.story.front().starts_with("The log is empty"))) {
        std::abort();
    }
    // Pieces of 1, 2, 3, ... bytes, so each kind of boundary is met.
    check::LogTeller teller;
    for (std::size_t at = 0, piece = 1; at < a_size; at += piece, ++piece) {
        teller.read(bytes.substr(at, piece));
    }
    const auto pieces = teller.finish();
    if (pieces.story != story.story || pieces.started != story.started || pieces.readable != story.readable) {
        std::abort();
    }
    return 0;
}
