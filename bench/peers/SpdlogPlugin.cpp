// The size peer of a plugin that only logs through spdlog: one file logger, one line at load.

#include "VersionRecord.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

extern "C" __declspec(dllexport) constinit const SFSE::PluginVersionData SFSEPlugin_Version = MakeVersionRecord();

extern "C" __declspec(dllexport) bool SFSEPlugin_Load(const void*) noexcept
{
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(L"SpdlogPlugin.log", true);
        spdlog::logger log("SpdlogPlugin", std::move(sink));
        log.info("loaded, version {}", SFSEPlugin_Version.pluginVersion);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
