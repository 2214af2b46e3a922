"""Time and memory of a command run several times, for the benchmark sections that time a program."""
import os
import shutil
import statistics
import subprocess
import tempfile
import time


def measured(command, runs):
    """The median wall time of `runs` runs (ms), the largest resident set of one (KiB, read by GNU time; None
    without it: a child of this process would count this process's pages from before it executed the
    command), and the bytes the command printed."""
    times, memory, printed = [], None, 0
    gnu_time = shutil.which("time", path="/usr/bin")
    for _ in range(runs):
        with tempfile.NamedTemporaryFile() as out, tempfile.NamedTemporaryFile("r") as usage:
            wrapped = [gnu_time, "-f", "%M", "-o", usage.name, *command] if gnu_time else command
            start = time.perf_counter()
            subprocess.run(wrapped, stdout=out, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
            if gnu_time:
                memory = max(memory or 0, int(usage.read().split()[-1]))
            printed = out.seek(0, os.SEEK_END)
    return statistics.median(times) * 1000, memory, printed
