#!/usr/bin/python3
"""Measures the plugin in the simulated game under Wine and prints the figures as one JSON object:

- the game operations the plugin asks per container-menu model set-up with 100 actors in high
  process, by operation, from the host's ledger, beside the least the documented choice of the
  dialogue target needs over the same actors;
- the cost the three hooks add to one set-up, logging off: the hooked game function against its
  unhooked twin, timed side by side in the same process, REPETITIONS events of COUNT set-ups each
  (the median of the events);
- with logging on, the cost of one log line: the same set-ups in the same process after a game load
  that turned logging on, minus the cost with logging off, divided by the lines per set-up;
- the start-up from the call of SFSEPlugin_Load to the last hook written (the load call plus the
  post-data-load message, as the host times them), against the system's loading of the DLL;
- the process's private memory after the start-up against before the plugin was loaded;
- the DLL's size.

    bench/bench_hooks.py BUILD     # artefacts from BUILD/win, Wine prefix BUILD/scratch/bench-hooks
"""
import argparse
import json
import math
import statistics
from collections import Counter
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "harness"))
import scenario  # noqa: E402

ACTORS = 100
COUNT = 2000  # set-ups per timed event, logging off
COUNT_LOGGING = 200  # set-ups per timed event, logging on
REPETITIONS = 9
START_UPS = 9


def ini(logging):
    return (
        "[Settings]\nbDialogueTargetMustHaveHumanRace=1\nbDialogueTargetMustHaveCrewKeyword=1\n"
        f"bDialogueTargetMustBePlayerTeammate=0\nbDynamicallySwitchMenuModel=1\nbLogging={logging}\n"
    )


def crowd(target):
    """100 actors in high process around the player. target: the crew member in dialogue stands
    nearest (the walk stops at the first candidate); otherwise nobody is in dialogue and every
    candidate, all within reach, is asked whether it is in dialogue."""
    actors = []
    for i in range(ACTORS):
        distance = 3.0 + i * (2.5 if target else 0.2)
        actors.append(
            {
                "formId": 0x10000 + 2 * i + 1,
                "baseFormId": 0x10000 + 2 * i,
                "name": f"Bystander {i}",
                "position": [distance * (-1) ** i, 0.0, 0.5],
                "armour": ["Work Suit"],
                "crew": i == 0,
                "inDialogue": target and i == 0,
            }
        )
    return {
        "actors": actors,
        "player": {"position": [0, 0, 0], "armour": ["Drab Coverall"]},
        "menuActor": {"keywords": ["AnimFaceArchetypePlayer", "PlayerKeyword"]},
    }


def per_setup(event):
    """Hooked and twin ns per set-up."""
    return event["elapsedNs"] / event["count"], event["twin"]["elapsedNs"] / event["count"]


def set_ups(count):
    return [{"event": "modelSetup", "count": count, "twin": True} for _ in range(REPETITIONS)]


def least(target):
    """The game operations the documented choice needs over crowd(target), by operation: one handle
    look-up and release, one form-type read and one distance read per actor, then the dialogue-target
    test of each actor, nearest first, up to the one chosen (the settings of ini(): human race and a
    crew keyword required, a teammate not)."""
    actors = crowd(target)["actors"]
    needed = Counter({op: len(actors) for op in ("refByHandle", "releaseRef", "formType", "distance")})
    for actor in sorted(actors, key=lambda a: math.dist(a["position"], (0, 0, 0))):
        needed["inDialogue"] += 1
        if not actor["inDialogue"]:
            continue
        needed["race"] += 1
        needed["hasKeyword"] += 1  # the human keyword
        # The crew keywords in the test's order up to the one held ("crew": true is the generic one).
        needed["hasKeyword"] += 3 if actor["crew"] else 4
        if actor["crew"]:
            break
    return dict(needed)


def checked(result):
    if result["exitCode"] != 0 or result["faults"] or result["error"] or result["timedOut"]:
        raise SystemExit(
            f"bench_hooks: the scenario did not play cleanly: exit {result['exitCode']}, "
            f"faults {result['faults'][:3]}, error {result['error']}"
        )
    return result


def hooks(harness, target):
    """The game operations per set-up, and the hooked and unhooked set-up times (ns, medians) with
    logging off and then on, and the lines per set-up."""
    events = (
        [{"event": "message", "type": 2}]
        + set_ups(COUNT)
        + [{"event": "ini", "replace": ["bLogging=0", "bLogging=1"]}, {"event": "gameLoad"}]
        + set_ups(COUNT_LOGGING)
    )
    result = checked(harness.run(dict(crowd(target), ini=ini(0), events=events), timeout=600))
    timed = [e for e in result["events"] if e["event"] == "modelSetup"]
    off, on = timed[:REPETITIONS], timed[REPETITIONS:]
    summary_end = max(i for i, line in enumerate(result["log"]["lines"]) if line["text"] == "<<<<< reloaded settings")
    lines = len(result["log"]["lines"]) - summary_end - 1
    hooked_off = statistics.median(per_setup(e)[0] for e in off)
    hooked_on = statistics.median(per_setup(e)[0] for e in on)
    lines_per_setup = lines / (COUNT_LOGGING * REPETITIONS)
    # The ledger counts the game operations of the hooked set-ups; the twin asks none.
    operations = {op: n / COUNT for op, n in sorted(timed[0]["calls"].items()) if n}
    return {
        "operations": operations,
        "operationsPerSetUp": sum(operations.values()),
        "least": least(target),
        "hookedNs": hooked_off,
        "twinNs": statistics.median(per_setup(e)[1] for e in off),
        "addedNs": statistics.median(per_setup(e)[0] - per_setup(e)[1] for e in off),
        "hookedLoggingNs": hooked_on,
        "linesPerSetUp": lines_per_setup,
        "perLineNs": (hooked_on - hooked_off) / lines_per_setup if lines_per_setup else None,
    }


def start_up(harness):
    """Load call plus post-data-load message, the system's DLL load, and private memory, per process."""
    rows = []
    for _ in range(START_UPS):
        result = checked(harness.run({"events": [{"event": "message", "type": 2}]}))
        message = result["events"][0]
        rows.append(
            {
                "startUpNs": result["load"]["elapsedNs"] + message["elapsedNs"],
                "loadNs": result["load"]["elapsedNs"],
                "messageNs": message["elapsedNs"],
                "loadLibraryNs": result["plugin"]["loadLibraryNs"],
                "before": result["plugin"]["privateBytesBefore"],
                "after": message["privateBytes"],
            }
        )
    without = checked(harness.run({"plugin": {"present": False}, "events": [{"event": "message", "type": 2}]}))
    median = {key: statistics.median(row[key] for row in rows) for key in rows[0]}
    median["hostGrowth"] = without["events"][0]["privateBytes"] - without["postLoad"]["privateBytesBefore"]
    median["growth"] = statistics.median(row["after"] - row["before"] for row in rows)
    return median


def dll(path, baseline):
    """The file's size and its sections', beside the smallest DLL of the same toolchain and runtime."""
    import pefile  # Debian's python3-pefile

    pe = pefile.PE(str(path), fast_load=True)
    sections = {s.Name.rstrip(b"\0").decode(): s.SizeOfRawData for s in pe.sections}
    pe.close()
    return {
        "bytes": path.stat().st_size,
        "sections": sections,
        "baseline": baseline.name,
        "baselineBytes": baseline.stat().st_size,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build", help="the build folder (default: build)")
    build = Path(parser.parse_args().build)
    if not build.is_absolute():
        build = REPO / build
    win = build / "win"
    harness = scenario.Harness(build / "scratch" / "bench-hooks", win)
    figures = {
        "typical": hooks(harness, target=True),
        "everyCandidate": hooks(harness, target=False),
        "startUp": start_up(harness),
        "dll": dll(win / "Brevanth.dll", win / "steam_api64.dll"),
        "parameters": {
            "actors": ACTORS,
            "count": COUNT,
            "countLogging": COUNT_LOGGING,
            "repetitions": REPETITIONS,
            "startUps": START_UPS,
        },
    }
    json.dump(figures, sys.stdout, indent=2)
    print()


if __name__ == "__main__":
    main()
