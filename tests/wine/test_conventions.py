"""The simulated game speaks MSVC's x64 calling convention as hostilely as it allows: a test DLL
breaks each rule where MinGW and MSVC disagree, and the host reports it."""
import json
import unittest

import scenario
from hook_world import SETUP, world
from plugin_checks import assert_clean

H = scenario.harness()
PROBE = "ConventionProbe.dll"
CRASH_EXIT_CODE = 9
# What the host's thunk writes above a narrow result (GAME_GARBAGE, bits 8-31).
GARBAGE = 0xBADC0FFEE0DDF00D
ACTOR_FORM_TYPE = 0x4B
GCC_THROW = "0x20474343"
NPC_SITE = "the menu-model function's call at +0x1B (NPC base)"


def probe(function, argument=None, then=()):
    """The probe's function (with a JSON argument), then the given events, without the plugin."""
    call = {"event": "probe", "dll": PROBE, "function": function}
    if argument is not None:
        call["argument"] = json.dumps(argument)
    return {"plugin": {"present": False}, "events": [call, *then]}


def run_to_one_fault(test, function, then=()):
    """Runs the probe's function and the events after it: the host must end normally and report
    exactly one fault (result["faults"][0])."""
    result = H.run(probe(function, then=then))
    test.assertEqual(result["exitCode"], 0)
    test.assertEqual(len(result["faults"]), 1, result["faults"])
    return result


class Returns(unittest.TestCase):
    def test_a_byte_result_read_as_32_bits_comes_back_with_garbage_above_the_byte(self):
        result = H.run(probe("NarrowReadWide"))
        assert_clean(self, result)
        form_type = result["events"][0]["result"]["formType"]
        self.assertEqual(form_type & 0xFF, ACTOR_FORM_TYPE)
        self.assertEqual(form_type >> 8, (GARBAGE & 0xFFFFFFFF) >> 8)


class Volatiles(unittest.TestCase):
    def test_after_a_game_call_every_volatile_register_without_the_result_holds_garbage(self):
        result = H.run(probe("VolatilesAfterCall"))
        assert_clean(self, result)
        after = result["events"][0]["result"]
        self.assertEqual(after.pop("rax"), (GARBAGE & ~0xFF) | ACTOR_FORM_TYPE)
        self.assertEqual(
            after,
            dict.fromkeys(
                ["rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5"], GARBAGE
            ),
        )


class Stack(unittest.TestCase):
    def test_a_call_with_a_misaligned_stack_is_a_fault_naming_the_function(self):
        result = run_to_one_fault(self, "MisalignedCall")
        self.assertEqual(result["events"][0]["result"], {"found": True})
        self.assertRegex(
            result["faults"][0],
            r"^game function 86125 \(form by ID\) was called with a misaligned stack: "
            r"RSP 0x[0-9A-F]*0 at entry, RSP \+ 8 is no multiple of 16$",
        )


class CalleeSaved(unittest.TestCase):
    REGISTERS = ["RBX", "RBP", "RSI", "RDI", "R12", "R13", "R14", "R15"] + [f"XMM{n}" for n in range(6, 16)]

    def test_a_hook_that_overwrites_a_callee_saved_register_is_named_by_its_call_site(self):
        for register in self.REGISTERS:
            with self.subTest(register=register):
                result = H.run(
                    probe("ClobberingHook", argument={"register": register}, then=[{"event": "modelSetup"}] * 2)
                )
                self.assertEqual((result["exitCode"], result["crash"]), (0, None))
                self.assertEqual(result["events"][0]["result"], {"hooked": True})
                self.assertTrue(all(event["completed"] for event in result["events"]))
                # Once per set-up, and only the register that was overwritten: the canaries are
                # seeded again after each report.
                self.assertEqual(result["faults"], [f"{NPC_SITE} did not preserve the callee-saved {register}"] * 2)

    def test_a_hook_that_changes_the_state_msvc_code_keeps_is_named_by_its_call_site(self):
        # Set after the game's callee returned: the direction flag, MXCSR rounding toward zero, the
        # x87 control word at 64-bit precision (0x027F ^ 0x0100 = 0x037F).
        cases = [
            ("DF", "left the direction flag set"),
            ("MXCSR", "changed the control bits of MXCSR from 0x1F80 to 0x7F80"),
            ("FPUCW", "changed the x87 control word from 0x027F to 0x037F"),
        ]
        for state, text in cases:
            with self.subTest(state=state):
                result = H.run(
                    probe("ClobberingHook", argument={"register": state}, then=[{"event": "modelSetup"}] * 2)
                )
                self.assertEqual((result["exitCode"], result["crash"]), (0, None))
                self.assertTrue(all(event["completed"] for event in result["events"]))
                # Once per set-up: the state is set back after each report.
                self.assertEqual(result["faults"], [f"{NPC_SITE} {text}"] * 2)


class Destructors(unittest.TestCase):
    def test_the_sinks_deleting_destructor_gets_flags_1_with_garbage_above_and_must_leave_the_sink_alone(self):
        result = run_to_one_fault(self, "RegisterChangingSink", then=[{"event": "gameLoad"}])
        self.assertEqual(result["events"][1]["answers"], [0])
        sink = result["events"][0]["result"]["sink"]
        flags = (GARBAGE & 0xFFFFFFFF00000000) | 1
        self.assertRegex(
            result["faults"][0],
            f"^the load-game sink's deleting destructor changed the sink \\(0x{sink:X}\\), a static "
            f"object of the plugin: its table pointer 0x[0-9A-F]+ is now 0x{flags:X}$",
        )

    def test_the_games_objects_are_not_the_plugins_to_destroy(self):
        result = run_to_one_fault(self, "DestroyPlayer")
        self.assertRegex(
            result["faults"][0],
            r"^the plugin called the deleting destructor \(slot 0, flags 1\) of a form \(0x[0-9A-F]+\), "
            r"which is not its to destroy$",
        )


class Escapes(unittest.TestCase):
    def test_an_exception_leaving_a_hook_ends_the_run_with_its_code(self):
        result = H.run(probe("ThrowingHook", then=[{"event": "modelSetup"}, {"event": "wait", "ms": 0}]))
        self.assertEqual(result["exitCode"], CRASH_EXIT_CODE)
        self.assertEqual(result["crash"]["code"], GCC_THROW)
        self.assertEqual(result["crash"]["escapedFrom"], "the game's call of the menu-model function")
        self.assertEqual(len(result["faults"]), 1, result["faults"])
        self.assertRegex(
            result["faults"][0],
            f"^exception {GCC_THROW} \\(raised at .*\\) left the game's call of the menu-model function$",
        )
        self.assertEqual([e["completed"] for e in result["events"]], [True, False, False])


class Crashes(unittest.TestCase):
    def test_a_hook_that_calls_itself_ends_the_run_as_a_stack_overflow(self):
        result = H.run(probe("SelfCallingHook", then=[{"event": "modelSetup"}, {"event": "wait", "ms": 0}]), timeout=30)
        self.assertEqual((result["exitCode"], result["timedOut"]), (CRASH_EXIT_CODE, False))
        self.assertEqual((result["crash"]["code"], result["crash"]["module"]), ("0xC00000FD", "ConventionProbe.dll"))
        self.assertEqual([e["completed"] for e in result["events"]], [True, False, False])

    def test_a_crash_ends_the_run_at_once_naming_the_module(self):
        result = H.run(probe("Crash", then=[{"event": "wait", "ms": 0}]), timeout=10)
        self.assertEqual((result["exitCode"], result["timedOut"]), (CRASH_EXIT_CODE, False))
        self.assertLess(result["seconds"], 5)
        crash = result["crash"]
        self.assertEqual((crash["code"], crash["module"]), ("0xC0000005", PROBE))
        self.assertEqual(int(crash["address"], 16) - int(crash["offset"], 16) & 0xFFFF, 0)
        self.assertEqual(result["faults"], [f"crash: exception 0xC0000005 at {PROBE}+{crash['offset']}"])
        self.assertEqual([e["completed"] for e in result["events"]], [False, False])


class Plugin(unittest.TestCase):
    def test_the_plugin_passes_every_check_through_start_up_set_up_and_game_load(self):
        result = H.run(world(events=SETUP + [{"event": "gameLoad"}, {"event": "modelSetup"}]))
        assert_clean(self, result)
        self.assertIsNone(result["crash"])
        self.assertTrue(all(result["events"][i]["sites"]["0x1B"]["hooked"] for i in range(4)))


if __name__ == "__main__":
    unittest.main()
