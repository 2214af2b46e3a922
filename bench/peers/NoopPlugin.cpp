// A do-nothing plugin with Brevanth's version record: the baseline for the cost and size of any
// plugin built with this toolchain and these link flags.

#include "VersionRecord.h"

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const void*) noexcept { return true; }
