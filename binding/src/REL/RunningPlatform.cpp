/*
 * Reports Steam when steam_api64 is loaded in the process, otherwise Microsoft Store.
 */
#include "REL/RunningPlatform.h"

#include <windows.h>

namespace REL
{
    Platform running_platform() noexcept
    {
        return ::GetModuleHandleW(L"steam_api64") ? Platform::kSteam : Platform::kMicrosoftStore;
    }
}
