// A native build cannot see the Windows user's Documents folder (under Proton it lies in the
// game's prefix), so the report names the folder in the player's terms.

#include "LogFolder.h"

namespace check
{
    std::optional<std::filesystem::path> log_folder() { return std::nullopt; }
}
