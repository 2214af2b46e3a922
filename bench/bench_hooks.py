#!/usr/bin/python3
"""Measures the plugin in the simulated game under Wine and prints the figures as one JSON object:

- the game operations the plugin asks per container-menu model set-up with 100 actors in high
  process, by operation, from the host's ledger, beside the least the documented choice of the
  dialogue target needs over the same actors;
- the cost the three hooks add to one set-up, logging off: the hooked game function against its
  unhooked twin, timed side by side in the same process, REPETITIONS events of COUNT set-ups each
  (the median of the events);
- with logging on, the cost of one log line: the same set-ups in the same process after a game load
  that turned logging on, minus the cost with logging off, divided by the lines per set-up (the
  lines counted in the log file itself);
- the start-up from the call of SFSEPlugin_Load to the last hook written (the load call plus the
  post-data-load message, as the host times them), with the host's generated address library and
  with one of LIBRARY_ENTRIES entries, against the system's loading of a do-nothing plugin of the
  same toolchain and link flags (NoopPlugin.dll), and of the same importing ole32 and shell32 as
  Brevanth does (ShellPlugin.dll), which the host does not load itself;
- the process's private memory after the start-up against before the plugin was loaded;
- the DLL's size, beside the do-nothing plugin and one with a spdlog file sink (SpdlogPlugin.dll).

    bench/bench_hooks.py BUILD     # artefacts from BUILD/win, Wine prefix BUILD/scratch/bench-hooks
"""
import argparse
import base64
import json
import math
import statistics
import subprocess
import tempfile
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
LIBRARY_ENTRIES = 1_000_000  # the entries of a realistic address library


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
        # Crew keywords in test order up to the one held ("crew": true is the generic one).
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


def lines_after(log, marker):
    """The lines of the log file after the last line that ends with marker, counted in the file
    itself: the harness reads only the first megabytes of a log."""
    lines = log.read_bytes().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    last = max(i for i, line in enumerate(lines) if line.endswith(marker.encode()))
    return len(lines) - last - 1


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
    lines = lines_after(harness.prefix.log_path(), "<<<<< reloaded settings")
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


def realistic_library(harness, build):
    """An address library of LIBRARY_ENTRIES entries, as a scenario's "given" file: the identifiers
    the host generates, and the others up to the count, made with versionlib; and how many entries
    the host's generated file has."""
    result = checked(harness.run({"events": []}))
    generated = Path(result["gameDir"]) / "Data" / "SFSE" / "Plugins" / result["start"]["addressLibrary"]["file"]
    versionlib = str(build / "bin" / "versionlib")
    dump = subprocess.run([versionlib, "dump", str(generated)], check=True, capture_output=True, text=True).stdout
    rows = {int(id_): int(offset, 16) for id_, offset in (line.split() for line in dump.splitlines())}
    next_id, offset = 1, 0x1000
    while len(rows) < LIBRARY_ENTRIES:
        if next_id not in rows:
            rows[next_id] = offset
            offset = 0x1000 + (offset + 0x38) % 0x4000000
        next_id += 1
    with tempfile.TemporaryDirectory() as scratch:
        csv, library = Path(scratch) / "rows.csv", Path(scratch) / "library.bin"
        csv.write_text("".join(f"{id_},{offset}\n" for id_, offset in sorted(rows.items())))
        version = result["start"]["gameVersion"]
        subprocess.run(
            [versionlib, "encode", str(csv), str(library), "--version", version], check=True, stdout=subprocess.DEVNULL
        )
        given = {"mode": "given", "base64": base64.b64encode(library.read_bytes()).decode()}
    return given, len(dump.splitlines())


def start_ups(harness, configurations):
    """For each configuration (scenario fields beside the start-up event, by name): the load call
    plus post-data-load message, the system's DLL load and private memory, the median of
    START_UPS processes. The configurations take turns, so that a slower spell of the machine
    falls on all of them alike."""
    rows = {name: [] for name in configurations}
    for _ in range(START_UPS):
        for name, fields in configurations.items():
            result = checked(harness.run(dict(fields, events=[{"event": "message", "type": 2}])))
            message = result["events"][0]
            rows[name].append(
                {
                    "startUpNs": result["load"]["elapsedNs"] + message["elapsedNs"],
                    "loadNs": result["load"]["elapsedNs"],
                    "messageNs": message["elapsedNs"],
                    "loadLibraryNs": result["plugin"]["loadLibraryNs"],
                    "before": result["plugin"]["privateBytesBefore"],
                    "after": message["privateBytes"],
                    "growth": message["privateBytes"] - result["plugin"]["privateBytesBefore"],
                }
            )
    return {name: {key: statistics.median(row[key] for row in runs) for key in runs[0]} for name, runs in rows.items()}


def host_growth(harness):
    """What the host's private memory grows by over the same steps with no plugin."""
    without = checked(harness.run({"plugin": {"present": False}, "events": [{"event": "message", "type": 2}]}))
    return without["events"][0]["privateBytes"] - without["postLoad"]["privateBytesBefore"]


def dll(path):
    """The file's size and its sections'."""
    import pefile  # Debian's python3-pefile

    pe = pefile.PE(str(path), fast_load=True)
    sections = {s.Name.rstrip(b"\0").decode(): s.SizeOfRawData for s in pe.sections}
    pe.close()
    return {"name": path.name, "bytes": path.stat().st_size, "sections": sections}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build", help="the build folder (default: build)")
    build = Path(parser.parse_args().build)
    if not build.is_absolute():
        build = REPO / build
    win = build / "win"
    harness = scenario.Harness(build / "scratch" / "bench-hooks", win)
    library, generated = realistic_library(harness, build)
    figures = {
        "typical": hooks(harness, target=True),
        "everyCandidate": hooks(harness, target=False),
        **start_ups(
            harness,
            {
                "startUp": {},
                "startUpLargeLibrary": {"addressLibrary": library},
                "noopPlugin": {"plugin": {"dll": "NoopPlugin.dll"}},
                "shellPlugin": {"plugin": {"dll": "ShellPlugin.dll"}},
            },
        ),
        "hostGrowth": host_growth(harness),
        "dlls": [dll(win / name) for name in ("Brevanth.dll", "NoopPlugin.dll", "SpdlogPlugin.dll")],
        "parameters": {
            "actors": ACTORS,
            "count": COUNT,
            "countLogging": COUNT_LOGGING,
            "repetitions": REPETITIONS,
            "startUps": START_UPS,
            "libraryEntries": LIBRARY_ENTRIES,
            "generatedEntries": generated,
        },
    }
    json.dump(figures, sys.stdout, indent=2)
    print()


if __name__ == "__main__":
    main()
