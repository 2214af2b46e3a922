/*
 * Runs model set-ups on a second thread while the calling thread rewrites the settings and sends
 * game loads, then tallies the distinct results. Two atomic flags tie the threads together: one
 * holds back the loads until the set-up thread runs, the other ends them when it finishes. The
 * outcomes and any exception belong to the set-up thread until the join.
 */
#include "LoadsDuringSetUps.h"

#include "IniFile.h"
#include "World.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace sim
{
    namespace
    {
        // What the game built: the NPC base, who the armour was copied from, the face keywords.
        json Outcome(const json& a_setUp)
        {
            // Only the first armour call is reported; without one, a text stands in so the outcome
            // still has the field.
            const auto& armour = a_setUp["callees"]["armour"];
            return {
                { "npcBase", a_setUp["npcBase"] },
                { "armourActor", armour.empty() ? json("no call") : armour[0]["actor"] },
                { "menuActorKeywords", a_setUp["menuActorKeywords"] },
                { "menuActorArmour", a_setUp["menuActorArmour"] },
            };
        }
    }

    json LoadsDuringSetUps(World& a_world, const std::filesystem::path& a_ini, const json& a_event)
    {
        const auto rounds = std::max<std::uint64_t>(1, GetU64(a_event, "rounds", 100));
        const auto maxLoads = GetU64(a_event, "maxLoads", rounds * 10);
        const auto texts = Get<std::vector<std::string>>(a_event, "texts", {});

        std::map<std::string, std::pair<json, std::uint64_t>> outcomes;
        std::exception_ptr failure;
        std::atomic<bool> started{ false };
        std::atomic<bool> done{ false };
        std::thread setUps([&] {
            started = true;
            try {
                for (std::uint64_t i = 0; i < rounds; ++i) {
                    auto outcome = Outcome(a_world.ModelSetup(json::object()));
                    // The dumped text is the key, so equal outcomes share one entry. It must be
                    // taken before the outcome is moved from.
                    auto& entry = outcomes[outcome.dump()];
                    entry.first = std::move(outcome);
                    ++entry.second;
                }
            } catch (...) {
                // An exception that left the thread function would end the process, so it is kept
                // and thrown again on the calling thread.
                failure = std::current_exception();
            }
            done = true;
        });
        while (!started) {
            std::this_thread::yield();
        }

        std::uint64_t loads = 0;
        for (; !done && loads < maxLoads; ++loads) {
            if (!texts.empty()) {
                (void)EditIni(a_ini, { { "text", texts[loads % texts.size()] } });
            }
            (void)a_world.GameLoad();
        }
        // The map and the exception pointer have no lock; the join is what makes reading them here
        // valid.
        setUps.join();
        if (failure) {
            std::rethrow_exception(failure);
        }

        json list = json::array();
        for (auto& [key, entry] : outcomes) {
            // The count is added only now, as part of the key it would have made every repeat look
            // distinct.
            entry.first["count"] = entry.second;
            list.push_back(std::move(entry.first));
        }
        return { { "setUps", rounds }, { "loads", loads }, { "outcomes", list } };
    }
}
