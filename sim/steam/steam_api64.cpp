// A stand-in for the Steam client library: the plugin tells the Steam build from the Microsoft Store build by whether a
// module of this name is loaded. Only a probe calls into it.

extern "C" __declspec(dllexport) const char* SimSteamIdentity(const char*) { return R"({"module": "steam_api64"})"; }
