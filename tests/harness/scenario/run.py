"""Playing one scenario: check it, lay out its game folder, run the host under Wine, read what it wrote."""
import os
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from .fields import check_fields
from .game import DEFAULT_TIMEOUT, default_win_dir
from .layout import check_artefacts, lay_out, plan
from .prefix import Prefix
from .results import Result, assemble, log_file, read_lines, read_log, read_output
from .error import ScenarioError

# What the host writes in the game folder: its observation lines (opened first thing), and its
# stdout and stderr as the harness captures them.
OBSERVATIONS, STDOUT, STDERR = "observations.jsonl", "stdout.txt", "stderr.txt"
# glibc's complaint when Wine's Linux side fails in its own exit, after the Windows program is done.
LINUX_EXIT_FAULT = "Inconsistency detected by ld.so: dl-fini.c"


def run_scenario(scenario, prefix=None, *, win=None, timeout=DEFAULT_TIMEOUT, keep_log=False, serve=False):
    """Plays one scenario (a dict) and returns what was observed (see docs/scenarios.md).

    prefix: a Prefix or a folder for one (created when needed); None: a temporary prefix that is
    removed afterwards. keep_log: leave the previous run's log file in place (the plugin truncates
    it itself); by default it is deleted first, so a run that writes no log reports none. serve:
    start the prefix's Wine server to run on (Prefix.serve) unless it does.
    Raises ScenarioError for a scenario that cannot be played (see check_fields), for artefacts not
    built, for a prefix folder or a game folder the harness did not make, for a prefix whose
    folders a run writes lead out of it through a link, and for a game folder that cannot be laid
    out; nothing outside the prefix is written or removed."""
    check_fields(scenario)
    win = Path(win) if win else default_win_dir()
    check_artefacts(win)
    planned = plan(scenario, win)
    if prefix is None:
        with tempfile.TemporaryDirectory(prefix="brevanth-") as root:
            temporary = Prefix(root)
            try:
                return run_scenario(scenario, temporary, win=win, timeout=timeout, keep_log=keep_log)
            finally:
                temporary.stop()
    if not isinstance(prefix, Prefix):
        prefix = Prefix(prefix)
    prefix.ensure()
    try:
        game = lay_out(scenario, prefix, win, planned, keep_log)
    except OSError as e:  # a name too long for the file system, a file where a folder must go
        raise ScenarioError(f"cannot lay out the game folder: {e.strerror or e}: {e.filename}") from None
    if serve and not prefix.served:
        prefix.serve()

    for restarts in range(Prefix.START_ATTEMPTS):
        exit_code, timed_out, elapsed = _play(game, prefix, timeout)
        wrote = (game / OBSERVATIONS).exists() or any((game / name).stat().st_size for name in (STDOUT, STDERR))
        if timed_out or not Prefix.never_started(exit_code, wrote, elapsed):
            break

    cut = {}
    observations, last = read_lines(game / OBSERVATIONS, cut)
    result = Result(assemble(scenario, observations))
    result.last_observations = last
    stderr = read_output(game / STDERR, cut)
    end = next((line for line in observations if line.get("kind") == "end"), None)
    linux_exit_fault = linux_exit_fault_of(exit_code, end, stderr)
    if linux_exit_fault:
        exit_code = end["exitCode"]
    result.update(exitCode=exit_code, timedOut=timed_out, seconds=round(elapsed, 3), restarts=restarts)
    result.update(
        linuxExitFault=linux_exit_fault,
        log=read_log(log_file(prefix, result), cut),
        stdout=read_output(game / STDOUT, cut),
        stderr=stderr,
        cut={name: size for name, size in cut.items() if size},
        gameDir=str(game),
    )
    return result


def linux_exit_fault_of(exit_code, end, stderr):
    """glibc's line when Wine's Linux side failed in its own exit after the host had ended by itself
    (its end observation holds the exit code it chose) and nothing else went wrong: exit code 127,
    that line on stderr. The run then counts with the host's own exit code; else None."""
    if exit_code != 127 or not end or "exitCode" not in end:
        return None
    return next((line for line in stderr.splitlines() if line.startswith(LINUX_EXIT_FAULT)), None)


def _play(game, prefix, timeout):
    """Runs the host once in the laid-out game folder: (exit code, timed out, seconds). A run past
    its timeout is killed with the prefix's processes (exit code None)."""
    started = time.monotonic()
    with open(game / STDOUT, "wb") as out, open(game / STDERR, "wb") as err:
        process = subprocess.Popen(
            ["wine", "Starfield.exe", "scenario.json", OBSERVATIONS],
            cwd=game,
            env=prefix.env(),
            stdin=subprocess.DEVNULL,
            stdout=out,
            stderr=err,
            start_new_session=True,
        )
        try:
            exit_code, timed_out = process.wait(timeout=timeout), False
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            prefix.stop()
            exit_code, timed_out = None, True
    return exit_code, timed_out, time.monotonic() - started
