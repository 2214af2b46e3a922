"""scripts/lint-cpp and scripts/lint-python on small files: each names a badly formatted (or, for
Python, badly linted) file with the command that fixes it and fails, and passes a file written in
the project's style, which their tools' own defaults would not accept; with --fix (make format)
each formats the file it would name."""
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent

# Four-space indents inside the namespace and braces on their own line after it and the function:
# the project's style, not clang-format's built-in one.
GOOD_CPP = """namespace Sample
{
    int Twice(int value)
    {
        if (value > 0) {
            return value * 2;
        }
        return 0;
    }
}
"""
BAD_CPP = """namespace Sample {
  int Twice(int value) {
    return value*2;
  }
}
"""
# A line of 100 characters: black's and flake8's own limits (88, 79) would refuse it.
GOOD_PY = '''"""A module in the project's style."""
import sys

NAMES = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliett"]


def count():
    return len(sys.argv) + len(NAMES)
'''
UNFORMATTED_PY = "LIMITS = {'low':1, 'high':2}\n"
UNLINTED_PY = "import os\n\nLIMIT = 1\n"


def run(script, folder, *files):
    """The script run from folder on the given files: exit status, standard output, standard error."""
    result = subprocess.run([str(REPO / "scripts" / script), *files], cwd=folder, capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


class StyleChecks(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name).resolve()
        fixtures = {
            "Good.cpp": GOOD_CPP,
            "Bad.cpp": BAD_CPP,
            "good.py": GOOD_PY,
            "unformatted.py": UNFORMATTED_PY,
            "unlinted.py": UNLINTED_PY,
        }
        for name, text in fixtures.items():
            (self.folder / name).write_text(text)

    def test_well_formatted_files_pass_silently(self):
        for script, name in [("lint-cpp", "Good.cpp"), ("lint-python", "good.py")]:
            with self.subTest(script):
                self.assertEqual(run(script, self.folder, name), (0, "", ""))

    def test_cpp_not_formatted_is_named_with_the_fix_and_fails(self):
        code, out, err = run("lint-cpp", self.folder, "Good.cpp", "Bad.cpp")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("Bad.cpp:1:17: error: code should be clang-formatted", err)
        self.assertNotIn("Good.cpp", err)
        self.assertTrue(
            err.endswith(
                f"lint-cpp: the files above are not formatted; fix them with: cd {self.folder} && "
                f"clang-format -i --style=file:{REPO}/.clang-format <those files>\n"
            ),
            err,
        )

    def test_python_not_formatted_or_not_linted_is_named_with_the_fix_and_fails(self):
        code, out, err = run("lint-python", self.folder, "good.py", "unformatted.py", "unlinted.py")
        self.assertEqual(code, 1)
        # black's diff of the one file it would change, and flake8's finding in the other.
        self.assertIn("--- unformatted.py\t", out)
        self.assertIn('+LIMITS = {"low": 1, "high": 2}\n', out)
        self.assertIn("unlinted.py:1:1: F401 'os' imported but unused\n", out)
        self.assertNotIn("good.py", out)
        self.assertTrue(
            err.endswith(
                "lint-python: black would reformat 1 file(s); fix with:\n"
                f"  cd {self.folder} && black --config {REPO}/pyproject.toml unformatted.py\n"
                "lint-python: flake8 found the faults above; fix them by hand\n"
            ),
            err,
        )

    def test_fix_formats_what_the_check_names_and_leaves_the_rest(self):
        for script, bad, good in [("lint-cpp", "Bad.cpp", "Good.cpp"), ("lint-python", "unformatted.py", "good.py")]:
            with self.subTest(script):
                before = (self.folder / good).read_text()
                self.assertEqual(run(script, self.folder, "--fix", good, bad)[0], 0)
                self.assertEqual(run(script, self.folder, good, bad), (0, "", ""))
                self.assertEqual((self.folder / good).read_text(), before)

    def test_a_missing_file_is_named_as_bad_usage(self):
        for script, name in [("lint-cpp", "missing.cpp"), ("lint-python", "missing.py")]:
            with self.subTest(script):
                self.assertEqual(run(script, self.folder, name), (2, "", f"{script}: {name} is no file\n"))


if __name__ == "__main__":
    unittest.main()
