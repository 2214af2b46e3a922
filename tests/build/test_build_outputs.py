"""Where the build writes, decided when CMake configures a tree (so only configuring is needed): a
plain `cmake -S . -B DIR`, native or with the MinGW toolchain, puts every output inside DIR, and the
Makefile's trees put the artefacts in BUILD/bin and BUILD/win. The trees lie a few folders deep in a
scratch folder, so an output computed above the tree shows as a path outside it."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
TOOLCHAIN = REPO / "cmake" / "mingw-w64-x86_64.cmake"


def run(args, **kwargs):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed:\n{result.stdout}\n{result.stderr}")
    return result


def outputs(tree):
    """Every file a build of the configured tree writes: the outputs of build.ninja's edges (phony
    edges only name files, often in the source tree), each resolved against the tree."""
    found = []
    for line in (tree / "build.ninja").read_text().splitlines():
        if not line.startswith("build "):
            continue
        # "build OUT... [| IMPLICIT...]: RULE INPUTS"; "$ " and "$:" escape a blank and a colon.
        text = line[len("build ") :].replace("$$", "\0").replace("$ ", "\1").replace("$:", "\2")
        outs, rule = text.split(":", 1)
        if rule.split()[0] == "phony":
            continue
        for out in outs.replace("|", " ").split():
            out = out.replace("\0", "$").replace("\1", " ").replace("\2", ":")
            found.append(Path(os.path.normpath(tree / out)))
    return found


class Outputs(unittest.TestCase):
    def assert_inside(self, tree, scratch):
        found = outputs(tree)
        self.assertTrue(any(path.stem == "versionlib" for path in found), "no artefact found in build.ninja")
        outside = [str(path) for path in found if not path.is_relative_to(tree)]
        self.assertEqual(outside, [], f"outputs outside {tree}")
        # Configuring wrote nothing beside the tree either.
        beside = [str(p) for p in scratch.rglob("*") if not p.is_relative_to(tree) and p not in tree.parents]
        self.assertEqual(beside, [])

    def test_a_plain_tree_keeps_every_output_inside(self):
        for name, options in [("native", []), ("windows", [f"-DCMAKE_TOOLCHAIN_FILE={TOOLCHAIN}"])]:
            with self.subTest(name), tempfile.TemporaryDirectory() as scratch:
                scratch = Path(scratch)
                tree = scratch / "a" / "b" / "tree"
                run(["cmake", "-S", REPO, "-B", tree, "-G", "Ninja", *options])
                self.assert_inside(tree, scratch)

    def test_the_makefile_puts_the_artefacts_in_build_bin_and_build_win(self):
        with tempfile.TemporaryDirectory() as scratch:
            scratch = Path(scratch)
            build = scratch / "build"
            run(["make", "-s", "-C", REPO, f"BUILD={build}", "configure"])
            for tree, artefact in [("native", "bin/versionlib"), ("windows", "win/versionlib.exe")]:
                with self.subTest(tree):
                    found = outputs(build / "cmake" / tree)
                    self.assertIn(build / artefact, found)
                    self.assertEqual([str(p) for p in found if not p.is_relative_to(build)], [])
