"""The shipped binaries are the same bytes wherever they are built: a copy of the sources in a
scratch folder (another source path and another build path), configured as the Makefile does and
built for just these targets, gives the DLL and both tools, Linux and Windows, exactly as the
tree's own build (BREVANTH_OUT) made them."""
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
OUT = Path(os.environ.get("BREVANTH_OUT") or REPO / "build")
# Per tree: its preset and the targets with the artefacts they make.
TREES = {
    "native": ["versionlib", "brevanth-check"],
    "windows": ["versionlib", "brevanth-check", "Brevanth"],
}
ARTEFACTS = ["bin/versionlib", "bin/brevanth-check", "win/versionlib.exe", "win/brevanth-check.exe", "win/Brevanth.dll"]


def run(args, cwd):
    result = subprocess.run([str(a) for a in args], cwd=cwd, capture_output=True, text=True, timeout=1500)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, args))} failed:\n{result.stdout[-4000:]}\n{result.stderr[-4000:]}")


def outside_the_sources(folder, names):
    """What the copy leaves out: the repository's own build, dist and git folders."""
    top = Path(folder) == REPO
    return [n for n in names if n == "__pycache__" or top and n in (".git", "build", "dist")]


class Reproducible(unittest.TestCase):
    def test_another_source_and_build_folder_give_the_same_binaries(self):
        missing = [a for a in ARTEFACTS if not (OUT / a).is_file()]
        self.assertEqual(missing, [], f"not built in {OUT}: run 'make build' first")
        with tempfile.TemporaryDirectory() as scratch:
            source = Path(scratch) / "elsewhere" / "src"
            shutil.copytree(REPO, source, ignore=outside_the_sources)
            out = Path(scratch) / "out"
            jobs = str(max(2, (os.cpu_count() or 2) // 2))
            for preset, targets in TREES.items():
                tree = source / "b" / preset
                run(["cmake", "--preset", preset, "-B", tree, f"-DBREVANTH_OUT={out}"], source)
                run(["cmake", "--build", tree, "-j", jobs, "--target", *targets], source)
            for artefact in ARTEFACTS:
                with self.subTest(artefact):
                    self.assertEqual((out / artefact).read_bytes(), (OUT / artefact).read_bytes())


if __name__ == "__main__":
    unittest.main()
