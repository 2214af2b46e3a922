// The Windows build asks the plugin's own log set-up for its folder.

#include "LogFolder.h"

#include "SFSE/Logger.h"

namespace check
{
    std::optional<std::filesystem::path> log_folder() { return SFSE::log::log_directory(); }
}
