"""scripts/check-layers on a small tree that breaks each rule once, beside includes it allows."""
import subprocess
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPT = HERE.parent.parent / "scripts" / "check-layers"


def run(root):
    result = subprocess.run(["/usr/bin/python3", str(SCRIPT), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_each_broken_rule_is_named_and_fails(self):
        code, lines = run(HERE / "bad")
        self.assertEqual(code, 1)
        self.assertEqual(
            lines,
            [
                "binding/core/REL/Portable.cpp: portable code includes <windows.h>",
                "binding/core/include/REL/Portable.h: portable code includes the Win32 side's"
                ' "SFSE/Logger.h" (binding/include/SFSE/Logger.h)',
                'plugin/core/Rules.cpp: portable code includes the Win32 side\'s "Hooks.h" (plugin/include/Hooks.h)',
                "tools/probe/Tool.cpp: portable code includes <windows.h>",
                "tools/probe/Tool.h: portable code includes the Win32 side's"
                ' "SFSE/Logger.h" (binding/include/SFSE/Logger.h)',
                'sim/core/World.cpp: the simulated host includes "RE/Ops.h" (game/core/include/RE/Ops.h)',
                "sim/src/Main.cpp: the simulated host includes"
                ' "../../plugin/include/Hooks.h" (plugin/include/Hooks.h)',
            ],
        )


if __name__ == "__main__":
    unittest.main()
