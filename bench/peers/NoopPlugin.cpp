// A plugin that does nothing: the same version record as Brevanth, a load call that returns at
// once. The benchmarks' baseline for what the system's loading of any plugin built with this
// toolchain and these link flags costs, and for the size of one.

#include "VersionRecord.h"

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const void*) noexcept { return true; }
