"""Checks shared by the scenario tests: what a clean run is, and the plugin's log lines as
(function, level, text). ADDR in an expected text stands for an address, which changes per run."""
import re

import scenario

H = scenario.harness()
ADDR = "<addr>"
# What the game holds for the plugin at the end of a clean run: no fixed string, reference or
# extra-data lock left over.
NOTHING_OUTSTANDING = {"fixedStrings": 0, "references": 0, "locks": 0}
POST_DATA_LOAD = ("HandleOnPostDataLoad", "info", "kPostDataLoad")
LOGGING_OFF_INI = "[Settings]\nbLogging=0\n"
# The extender's Yes/No boxes after its load pass (see refusal_boxes).
REFUSAL_CAPTION = "Script extender: plugin loading"
LIBRARY_MISSING = "disabled, address library needs to be updated"
ADDRESS_LIBRARY_BOX = {
    "caption": REFUSAL_CAPTION,
    "text": "A plugin needs the address library, which is missing or does not match this version of the game.\n\n"
    "Open the address library's page? (the game exits)",
}


def refusal_boxes(*lines):
    """The boxes the extender shows for the refusals "file: reason", in the order it refused them:
    the address library's first when one of them is for the missing library, then the list."""
    listed = {
        "caption": REFUSAL_CAPTION,
        "text": "These plugins were not loaded:\n\n" + "\n".join(lines) + "\n\nExit game? (yes highly suggested)",
    }
    return ([ADDRESS_LIBRARY_BOX] if any(line.endswith(": " + LIBRARY_MISSING) for line in lines) else []) + [listed]


def plugin_lines(result):
    """The plugin's own lines ("[Function] text"), in order, as (function, level, text)."""
    return [(line["function"], line["level"], line["text"]) for line in result["log"]["lines"] if line["function"]]


def settings_lines(human=1, crew=0, teammate=0, switch=1, logging=1, old_logging=1, file=True):
    """What one settings reload writes, given the values it settles on and the switch before it."""

    def info(text):
        return ("ReloadSettings", "info", text)

    lines = [] if file else [info("Brevanth.ini doesn't exist")]
    if logging and not old_logging:
        lines.append(info("logging has been turned on"))
    lines += [
        info(text)
        for text in [
            "reloaded settings >>>>>",
            f"bDialogueTargetMustHaveHumanRace: {human}",
            f"bDialogueTargetMustHaveCrewKeyword: {crew}",
            f"bDialogueTargetMustBePlayerTeammate: {teammate}",
            f"bDynamicallySwitchMenuModel: {switch}",
            f"bLogging: {logging}",
            "<<<<< reloaded settings",
        ]
    ]
    if old_logging and not logging:
        lines.append(info("logging has been turned off"))
    return lines if (old_logging or logging) else []


def _pattern(text):
    return re.compile(
        "".join(
            "[1-9A-F][0-9A-F]*" if part == ADDR else re.escape(part) for part in re.split(f"({re.escape(ADDR)})", text)
        )
    )


def assert_lines(test, actual, expected):
    """actual equals expected line for line, ADDR matching any address."""
    test.assertEqual(len(actual), len(expected), f"\nactual:   {actual}\nexpected: {expected}")
    for got, want in zip(actual, expected):
        function, level, text = want
        test.assertEqual(got[:2], (function, level), f"{got} != {want}")
        test.assertIsNotNone(_pattern(text).fullmatch(got[2]), f"{got} != {want}")


def addresses(text):
    """The bracketed descriptors' addresses (the first field) and the addresses after "address: "."""
    return re.findall(r"\[([0-9A-F]+) \|", text) + re.findall(r"address: ([0-9A-F]+)", text)


def assert_clean(test, result, exit_code=0, finished=True):
    """The run ended with the expected exit, no game fault, nothing outstanding, and every log line
    whole (threads' lines never run into each other); unless finished=False, also with no message
    box and every event played out. A failure explains the run."""
    with scenario.failing_on(result):
        test.assertEqual((result["exitCode"], result["error"], result["timedOut"]), (exit_code, None, False))
        test.assertEqual(result["faults"], [])
        test.assertEqual({kind: v["outstanding"] for kind, v in result["outstanding"].items()}, NOTHING_OUTSTANDING)
        for line in result["log"]["lines"]:
            test.assertIsNotNone(line["level"], line["message"])
        if finished:
            test.assertTrue(result["finished"])
            test.assertIsNone(result["messageBox"])
            test.assertEqual([e["index"] for e in result["events"] if not e["completed"]], [], result["events"])


def reload_summaries(result):
    """The settings of every reload, from the summary lines, in order."""
    found, current = [], None
    for line in result["log"]["lines"]:
        if line["function"] != "ReloadSettings":
            continue
        if line["text"] == "reloaded settings >>>>>":
            current = {}
        elif line["text"] == "<<<<< reloaded settings":
            found.append(current)
            current = None
        elif current is not None:
            key, _, value = line["text"].partition(": ")
            current[key] = int(value)
    return found
