// A stand-in for the Steam client library. The plugin tells the Steam build of the game from the
// Microsoft Store build by whether a module of this name is loaded; nothing calls into it except
// a probe that asks which module answers.

extern "C" __declspec(dllexport) const char* SimSteamIdentity(const char*) { return R"({"module": "steam_api64"})"; }
