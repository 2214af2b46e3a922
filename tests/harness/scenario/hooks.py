"""The harness of a test file and its unittest hooks: a failed test explains its run and keeps it."""
import atexit
import os
import re
import shutil
from pathlib import Path

from .error import ScenarioError
from .game import REPO, default_win_dir
from .prefix import Prefix
from .results import explain, log_file
from .run import run_scenario


class Harness:
    """Runs scenarios one after the other in one reused prefix (one per test file). A test that
    fails after a run has that run explained in its failure (explain) and the run's game folder
    kept, with the plugin's log, under <prefix>/failed/<test>/, until the same test runs again."""

    def __init__(self, scratch=None, win=None, serve=False):
        """serve: keep the prefix's Wine server running from the first run until stop()."""
        scratch = scratch or os.environ.get("BREVANTH_SCRATCH") or REPO / "build" / "scratch" / "manual"
        self.prefix = Prefix(scratch)
        self.win = Path(win) if win else default_win_dir()
        self.serve = serve
        self.last = None  # the current test's last run

    def run(self, scenario, **options):
        self.last = None
        self.last = run_scenario(scenario, self.prefix, win=self.win, serve=self.serve, **options)
        return self.last

    def _kept(self, test):
        name = re.sub(r"[^\w.-]+", "_", getattr(test, "test_case", test).id())[:200]
        return self.prefix.root / "failed" / name

    def test_started(self, test):
        self.last = None
        kept = self._kept(test)
        if self.prefix.link_out(kept) is None:  # never through a link out of the prefix
            shutil.rmtree(kept, ignore_errors=True)

    def test_failed(self, test, error):
        """Keeps the run the test failed on when it is the last (its game folder, with the
        plugin's log), and has the error explain the run unless failing_on did."""
        explained = getattr(error, "run", None)
        run = explained or self.last
        if run is None:
            return
        try:
            if run is self.last and not run.get("kept"):
                self.prefix.refuse_links_out(self._kept(test))
                kept = self._kept(test) / str(len(list(self._kept(test).glob("*"))))
                kept.parent.mkdir(parents=True, exist_ok=True)
                log = log_file(self.prefix, run)
                shutil.move(run["gameDir"], kept)
                if log and log.is_file():
                    shutil.copyfile(log, kept / log.name)
                run.update(gameDir=str(kept), kept=True)
        except (OSError, ScenarioError) as e:  # the failure itself must still be reported
            error.add_note(f"(the run's game folder could not be kept: {e})")
        if not explained:
            error.add_note(explain(run))
        elif run.get("kept"):
            error.add_note(f"The run's game folder, with the plugin's log, is kept in {run['gameDir']}")

    def stop(self):
        """Ends this prefix's own processes (Wine's server and services), if it was ever made."""
        if self.prefix.wineprefix.exists():
            self.prefix.stop()


def _report_tests_to(harness):
    """Has unittest tell the harness when a test starts and when one fails (Harness.test_failed)."""
    import unittest

    base = unittest.TestResult
    start, failure, error, sub_test = base.startTest, base.addFailure, base.addError, base.addSubTest

    def start_test(self, test):
        harness.test_started(test)
        start(self, test)

    def add_failure(self, test, err):
        harness.test_failed(test, err[1])
        failure(self, test, err)

    def add_error(self, test, err):
        harness.test_failed(test, err[1])
        error(self, test, err)

    def add_sub_test(self, test, subtest, err):
        if err is not None:
            harness.test_failed(subtest, err[1])
        sub_test(self, test, subtest, err)

    base.startTest, base.addFailure, base.addError, base.addSubTest = start_test, add_failure, add_error, add_sub_test


_harness = None


def harness():
    """The harness of this process: BREVANTH_SCRATCH's prefix and BREVANTH_WIN's artefacts. Its
    prefix's Wine server runs from its first run until this process ends, and unittest reports
    each test to it."""
    global _harness
    if _harness is None:
        _harness = Harness(serve=True)
        atexit.register(_harness.stop)
        _report_tests_to(_harness)
    return _harness
