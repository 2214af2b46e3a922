// The do-nothing plugin importing ole32 and shell32 as Brevanth does (for Documents): it adds the
// first load of those libraries, which the host does not load itself.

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
