"""The trampoline inside the simulated game: its own block near the game's code, stubs and
rewritten call sites that are called, the usage line, and its fatal stops."""
import struct
import unittest

import scenario

H = scenario.harness()
PROBE = "TrampolineProbe.dll"
REACH = 2**31
CC_BLOCK = [0xCC] * 256


def probe(function, argument=""):
    return {
        "plugin": {"present": False},
        "events": [{"event": "probe", "dll": PROBE, "function": function, "argument": argument}],
    }


def call_bytes(site, stub):
    return list(struct.pack("<Bi", 0xE8, stub - (site + 5)))


def stub_bytes(target):
    return [0xFF, 0x25, 0, 0, 0, 0] + list(struct.pack("<Q", target))


class Hooks(unittest.TestCase):
    """One run: the default trampoline created, three hooks on three sites, a fourth site sharing
    the first hook, and a site in a read-only view."""

    @classmethod
    def setUpClass(cls):
        cls.result = H.run(probe("Hooks"))
        cls.out = cls.result["events"][0]["result"]

    def test_run_completed(self):
        self.assertEqual(self.result["exitCode"], 0)
        self.assertNotIn("error", self.out)

    def test_block_lies_within_reach_of_the_whole_code_section(self):
        code, block = self.out["code"], self.out["created"]["block"]
        self.assertEqual(self.out["before"], {"block": 0, "capacity": 0})
        self.assertEqual(block % 0x10000, 0)
        for site in (code["address"], code["address"] + code["size"] - 5):
            for stub in (block, block + 256 - 14):
                self.assertLess(abs(stub - (site + 5)), REACH)

    def test_fresh_block_is_all_breakpoints_and_reports_zero_use(self):
        created = self.out["created"]
        self.assertEqual(created["bytes"], CC_BLOCK)
        self.assertEqual((created["capacity"], created["used"]), (256, 0))
        self.assertEqual(created["stats"], "Default Trampoline => 0B / 256B (00.00%)")
        self.assertEqual(created["log"], ["debug|Default Trampoline => 0B / 256B (00.00%)"])

    def test_each_site_calls_a_stub_that_jumps_to_its_target(self):
        block = self.out["created"]["block"]
        stubs = [block, block + 14, block + 28, block]
        for write, stub in zip(self.out["writes"], stubs):
            with self.subTest(site=hex(write["site"])):
                self.assertEqual(write["stub"], stub)
                self.assertEqual(write["site_bytes"], call_bytes(write["site"], stub))
                self.assertEqual(write["stub_bytes"], stub_bytes(write["target"]))

    def test_rewritten_sites_reach_the_hooks_which_call_on_to_the_displaced_callee(self):
        self.assertEqual(self.out["calls_before"], [1, 2, 3, 4])
        self.assertEqual(self.out["calls_after"], [1001, 2002, 3003, 1001])

    def test_usage_grows_by_one_stub_per_new_target_only(self):
        writes = self.out["writes"]
        self.assertEqual([w["used"] for w in writes], [14, 28, 42, 42])
        self.assertEqual(
            [w["log"] for w in writes],
            [
                ["debug|Default Trampoline => 14B / 256B (05.47%)"],
                ["debug|Default Trampoline => 28B / 256B (10.94%)"],
                ["debug|Default Trampoline => 42B / 256B (16.41%)"],
                [],
            ],
        )
        self.assertEqual(self.out["stats"], "Default Trampoline => 42B / 256B (16.41%)")

    def test_site_whose_protection_cannot_change_keeps_its_bytes_while_the_stub_is_made(self):
        locked = self.out["locked"]
        self.assertFalse(locked["protection_changeable"])  # the premise: a read-only file view
        self.assertLess(abs(self.out["created"]["block"] + 42 - (locked["site"] + 5)), REACH)
        self.assertEqual(locked["site_bytes"], [0xE8, 0x11, 0x22, 0x33, 0x44])
        self.assertFalse(locked["written"])
        self.assertEqual(locked["stub_bytes"], stub_bytes(locked["target"]))
        self.assertEqual(locked["used"], 56)
        # The usage line of the new stub, then the warning that names the untouched site.
        self.assertEqual(len(locked["log"]), 2, locked["log"])
        self.assertEqual(locked["log"][0], "debug|Default Trampoline => 56B / 256B (21.88%)")
        self.assertRegex(
            locked["log"][1],
            rf"^warning\|VirtualProtect failed with code: 0x[0-9A-F]{{8}}; "
            rf"the branch at 0x{locked['site']:X} is not written$",
        )


class Release(unittest.TestCase):
    def test_own_block_is_freed_and_a_borrowed_block_left_alone(self):
        out = H.run(probe("Release"))["events"][0]["result"]
        self.assertEqual((out["own_while_alive"], out["own_after"]), ("committed", "free"))
        self.assertEqual(out["borrowed_after"], "committed")
        self.assertEqual(out["borrowed_bytes"][:6], [0xFF, 0x25, 0, 0, 0, 0])
        self.assertEqual(out["borrowed_bytes"][14:], [0xCC, 0xCC])


class Stops(unittest.TestCase):
    def assert_fatal(self, result, message):
        self.assertEqual(result["exitCode"], 1)
        self.assertEqual(result["messageBox"]["caption"], PROBE)
        self.assertRegex(result["messageBox"]["text"], r"^SFSE\\Trampoline\.cpp\(\d+\): " + message + "$")
        self.assertFalse(result["events"][0]["completed"])

    def test_eighteen_distinct_targets_fit(self):
        result = H.run(probe("Exhaust", "18"))
        self.assertEqual(result["exitCode"], 0)
        self.assertEqual(
            result["events"][0]["result"], {"used": 252, "stats": "Probe Trampoline => 252B / 256B (98.44%)"}
        )

    def test_nineteenth_distinct_target_is_fatal(self):
        self.assert_fatal(H.run(probe("Exhaust", "19")), "Failed to handle allocation request")

    def test_stub_out_of_reach_of_the_site_is_fatal(self):
        for distance in (REACH, -REACH - 1):
            with self.subTest(distance=distance):
                self.assert_fatal(H.run(probe("FarSite", str(distance))), "displacement is out of range")

    def test_no_free_region_within_reach_is_fatal(self):
        self.assert_fatal(H.run(probe("CreateWithoutRoom")), "failed to create trampoline")


class PluginLog(unittest.TestCase):
    def test_usage_lines_stay_below_the_logs_level(self):
        for switches in ({}, {"nullBlock": True}):
            with self.subTest(switches=switches):
                result = H.run({"extender": switches})
                self.assertTrue(result["events"][0]["sites"]["0x1B"]["hooked"])
                self.assertTrue(result["log"]["exists"])
                self.assertFalse([raw for raw in result["log"]["raw"] if "Trampoline =>" in raw])


if __name__ == "__main__":
    unittest.main()
