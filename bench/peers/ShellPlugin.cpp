// The do-nothing plugin that imports ole32 and shell32 as Brevanth does (for its Documents folder):
// loading it costs what loading the do-nothing plugin costs, plus the process's first load of
// those two system libraries, which the host does not load itself.

#include "VersionRecord.h"

#include <windows.h>

#include <shlobj.h>

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const void*) noexcept
{
    PWSTR documents = nullptr;
    const bool found = SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents));
    ::CoTaskMemFree(documents);
    return found;
}
