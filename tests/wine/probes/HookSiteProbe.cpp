// Test DLL that makes the menu-model function's call at +0xE9 or +0xC7 without the +0x1B call
// that selects first, so a scenario can change the world between a selection and the hooks that
// read it.
//
//   CallSite({"site": "0xE9", "actor": 20, "value": 5})      -> {"answer": <the int the call answered>}
//   CallSite({"site": "0xC7", "actor": 4278192128, "keyword": 15728641}) -> {"answer": <the byte>}
//
// "actor" and "keyword" are form IDs (found through the game's form lookup) or null.

#include "REL/ID.h"

#include "GameFacts.h"
#include "Probe.h"

#include <cstdint>
#include <string>

namespace
{
    using json = probe::json;
    using probe::answer;
    using namespace probe::game;

    void* form(const json& a_formID)
    {
        if (a_formID.is_null()) {
            return nullptr;
        }
        const auto lookup =
            reinterpret_cast<void* (*)(std::uint32_t)>(REL::ID{ kFormByID }.address(REL::AddressKind::function));
        return lookup(a_formID.get<std::uint32_t>());
    }

    // Where the call at a_offset into the menu-model function leads now.
    std::uintptr_t site_target(std::uintptr_t a_offset)
    {
        return probe::call_target(REL::ID{ kMenuModelSetupID }.address(REL::AddressKind::function) + a_offset);
    }
}

PROBE CallSite(const char* a_argument)
{
    const json request = probe::parse(a_argument);
    const auto site = request.at("site").get<std::string>();
    if (site == "0xE9") {
        const auto copy = reinterpret_cast<std::int32_t (*)(void*, std::uint64_t)>(site_target(kArmourCopySite));
        return answer({ { "answer", copy(form(request.at("actor")), request.value("value", std::uint64_t{ 0 })) } });
    }
    if (site == "0xC7") {
        const auto start = reinterpret_cast<std::uint8_t (*)(void*, void*)>(site_target(kAnimationStartSite));
        return answer({ { "answer", start(form(request.at("actor")), form(request.value("keyword", json()))) } });
    }
    return answer({ { "error", "the site is 0xE9 or 0xC7" } });
}
