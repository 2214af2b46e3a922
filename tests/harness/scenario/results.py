"""Reading a run's files into its result, bounded, and explaining a run in a failure."""
import contextlib
import json
import os
import re

from .game import DISPLAY_NAME, PLUGIN_FILE

_LOG_LINE = re.compile(
    r"^\[(?P<time>[^\]]*)\] \[(?P<logger>[^\]]*)\] \[(?P<level>[^\]]*)\] "
    r"\[(?P<file>[^\]:]*):(?P<line>\d+)\] (?P<message>.*)$",
    re.S,
)
_PLUGIN_MESSAGE = re.compile(r"^\[(?P<function>\w+)\] (?P<text>.*)$", re.S)


# What a run's result holds of each file at most: a longer file keeps its first and last halves,
# cut back to whole lines, so a run that floods its log or its output still ends in bounded time
# with a bounded result. "cut" in the result names the bytes left out of each file.
READ_LIMITS = {"observations": 8 << 20, "log": 8 << 20, "stdout": 1 << 20, "stderr": 1 << 20}
LAST_OBSERVATIONS = 5  # the lines a failed run's explanation shows


def _read_bounded(path, limit, separator):
    """The file's bytes, at most `limit` of them: (bytes, bytes left out). A longer file gives
    its first and last limit/2 bytes, each cut back to whole lines (ending at separator)."""
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        if size <= limit:
            data = f.read(limit)
            return data, 0
        head = f.read(limit // 2)
        f.seek(size - limit // 2)
        tail = f.read(limit // 2)
    head = head[: head.rfind(separator) + len(separator)] if separator in head else b""
    tail = tail[tail.find(separator) + len(separator) :] if separator in tail else b""
    return head + tail, size - len(head) - len(tail)


def read_lines(path, cut):
    """The observation lines, parsed, and the last few as written (for explain)."""
    if not path.exists():
        return [], []
    data, cut["observations"] = _read_bounded(path, READ_LIMITS["observations"], b"\n")
    lines = []
    # Lines end at "\n" only: str.splitlines() would also break inside a JSON string at U+0085,
    # U+2028 or U+2029, which the host writes as they are.
    raw_lines = data.decode("utf-8", errors="replace").split("\n")
    for raw in raw_lines:
        try:
            lines.append(json.loads(raw))
        except ValueError:
            pass  # a line cut off by an abrupt end
    return lines, [raw for raw in raw_lines if raw][-LAST_OBSERVATIONS:]


def parse_log_line(raw):
    """One log line -> {time, logger, level, file, line, message, function, text}; function and
    text split a plugin line "[Function] text" (function is None for other lines)."""
    match = _LOG_LINE.match(raw)
    if not match:
        return {
            "time": None,
            "logger": None,
            "level": None,
            "file": None,
            "line": None,
            "message": raw,
            "function": None,
            "text": raw,
        }
    entry = match.groupdict()
    entry["line"] = int(entry["line"])
    plugin = _PLUGIN_MESSAGE.match(entry["message"])
    entry["function"] = plugin["function"] if plugin else None
    entry["text"] = plugin["text"] if plugin else entry["message"]
    return entry


def read_log(path, cut):
    try:
        present = path is not None and path.is_file()
    except OSError:  # a name longer than the host's file system takes: the plugin could not write it either
        present = False
    if not present:
        return {"exists": False, "raw": [], "lines": []}
    data, cut["log"] = _read_bounded(path, READ_LIMITS["log"], b"\r\n")
    raw = data.decode("utf-8", errors="replace").split("\r\n")
    if raw and raw[-1] == "":
        raw.pop()
    return {"exists": True, "raw": raw, "lines": [parse_log_line(r) for r in raw]}


def read_output(path, cut):
    data, cut[path.stem] = _read_bounded(path, READ_LIMITS[path.stem], b"\n")
    return data.decode(errors="replace").replace("\r", "")


def _maybe_json(text):
    if isinstance(text, str):
        try:
            return json.loads(text)
        except ValueError:
            pass
    return text


def assemble(scenario, observations):
    by_kind = {}
    for line in observations:
        by_kind.setdefault(line["kind"], []).append(line)

    def first(kind):
        return (by_kind.get(kind) or [None])[0]

    begun = {b["index"]: b for b in by_kind.get("begin", []) if "index" in b}
    done = {e["index"]: e for e in by_kind.get("event", [])}
    end = first("end")
    last_box = (by_kind.get("box") or [None])[-1]
    # What the game was asked during a step that never finished: from the exit report, or from
    # the last message box when the process was terminated.
    pending = (end or {}).get("pending") or (last_box or {}).get("pending") or {}

    # Every plugin of the folder in scan order; "plugin" and "load" are the scenario's own plugin's
    # (plugin.file), and "load" carries messages 0 and 1, which go out once after every load.
    named = "\\" + (scenario.get("plugin") or {}).get("file", PLUGIN_FILE).lower()
    plugins = by_kind.get("plugin", [])
    loads = by_kind.get("load", [])
    plugin = next((p for p in plugins if p["file"].lower().endswith(named)), None)
    load = next((dict(line) for line in loads if line["file"].lower().endswith(named)), None)
    loading = [b for b in by_kind.get("begin", []) if b.get("step") == "load"]
    if load is None and loading and loading[-1]["file"].lower().endswith(named) and len(loading) > len(loads):
        load = dict(pending, completed=False)
    post_load = first("postLoad")
    if load is not None and post_load is not None:
        load["messages"] = post_load["messages"]
    events = []
    for index, event in enumerate(scenario.get("events", [{"event": "message", "type": 2}])):
        if index in done:
            entry = dict(done[index], completed=True, started=True)
            if entry.get("event") == "probe":
                entry["text"] = entry.get("result")
                entry["result"] = _maybe_json(entry.get("result"))
        else:
            entry = {"event": event.get("event"), "index": index, "completed": False, "started": index in begun}
            if index in begun and index == max(begun):
                entry.update(pending)
        entry.pop("kind", None)
        events.append(entry)

    boxes = [{"caption": b["caption"], "text": b["text"]} for b in by_kind.get("box", [])]
    outstanding = end["outstanding"] if end else last_box["outstanding"] if last_box else None
    errors = [e["text"] for e in by_kind.get("error", [])]
    return {
        "start": first("start"),
        "plugin": plugin,
        "load": load,
        "plugins": plugins,
        "loads": loads,
        "postLoad": post_load,
        "events": events,
        "messageBox": boxes[0] if boxes else None,
        "messageBoxes": boxes,
        "outstanding": outstanding,
        "faults": [f["text"] for f in by_kind.get("fault", [])],
        "crash": first("crash"),
        "finished": end is not None,
        "error": errors[0] if errors else None,
    }


def log_file(prefix, result):
    """The plugin's log file, named after the record's name as the extender read it; None for a
    name that would lead out of the log folder."""
    name = ((result["plugin"] or {}).get("record") or {}).get("name") or DISPLAY_NAME
    return None if re.search(r"[\\/]", name) or not name.strip(" .") else prefix.log_path(name)


EXPLAINED_CHARACTERS = 2000


def _tail(text, limit=EXPLAINED_CHARACTERS):
    return text if len(text) <= limit else f"[… {len(text) - limit} characters before]" + text[-limit:]


class Result(dict):
    """What run_scenario answers: the JSON object, and the host's last observation lines as it
    wrote them (last_observations, for explain)."""

    last_observations = ()


def explain(result):
    """A played run in a few lines, for a failure message: how it ended, its game folder, the end
    of its stdout and stderr, and the host's last observation lines."""
    ended = "timed out" if result["timedOut"] else f"exit code {result['exitCode']}"
    if result.get("restarts"):
        ended += f" (started again {result['restarts']} time(s): Wine had ended the host before it ran)"
    if result.get("linuxExitFault"):
        ended += " (the host's own; Wine's Linux side then failed in its exit with exit code 127)"
    return "\n".join(
        [
            f"The run: {ended}, finished: {result['finished']}, error: {result['error']}, crash: {result['crash']}",
            f"its game folder: {result['gameDir']}",
            f"stdout: {_tail(result['stdout'])!r}",
            f"stderr: {_tail(result['stderr'])!r}",
            "the host's last observations:"
            if result.last_observations
            else "the host wrote no observation line (observations.jsonl is missing or empty)",
        ]
        + [f"  {_tail(line, 500)}" for line in result.last_observations]
    )


@contextlib.contextmanager
def failing_on(result):
    """An assertion that fails in this block failed on this run: its error explains the run."""
    try:
        yield
    except AssertionError as e:
        if not hasattr(e, "run"):
            e.add_note(explain(result))
            e.run = result
        raise


def log_texts(result, function=None, level=None):
    """The texts of the log's lines, optionally only those of one plugin function or level."""
    return [
        line["text"]
        for line in result["log"]["lines"]
        if (function is None or line["function"] == function) and (level is None or line["level"] == level)
    ]
