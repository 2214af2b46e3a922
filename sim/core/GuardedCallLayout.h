#pragma once
// Numbers shared by GuardedCall.S and GuardedCall.cpp; plain defines so the assembler's preprocessor reads them.

// struct GuardedCallFrame: what one call from the game into the plugin needs.
#define GUARDED_CALL_TARGET 0    // const void*: the plugin's function
#define GUARDED_CALL_ARGS 8      // u64[4]: RCX, RDX, R8, R9
#define GUARDED_CALL_CALLER 40   // const char*: who calls, named in faults
#define GUARDED_CALL_RESULT 48   // u64: RAX after the call
#define GUARDED_CALL_CATCHES 56  // u64: nonzero when a structured exception that leaves the callee is caught
#define GUARDED_CALL_CAUGHT 64   // u64: the code of the exception caught, or 0
#define GUARDED_CALL_WORLD 72    // World*: where a canary the callee did not give back is a fault
#define GUARDED_CALL_SIZE 80

// Where SimGuardedCall keeps its frame pointer, from RSP after the prologue (the establisher frame its handler is
// given).
#define GUARDED_CALL_FRAME_SLOT 0x20

// The callee-saved registers, in the order of the canary table and of a snapshot: RBX, RBP, RSI,
// RDI, R12, R13, R14, R15 (8 bytes each), then XMM6-XMM15 (16 bytes each).
#define CANARY_GPRS 8
#define CANARY_XMMS 10
#define CANARY_XMM_OFFSET (CANARY_GPRS * 8)
#define CANARY_BYTES (CANARY_XMM_OFFSET + CANARY_XMMS * 16)

// After the registers, a snapshot holds the state MSVC code also keeps: RFLAGS (8 bytes; the
// direction flag must be clear), MXCSR (4 bytes; its control bits 6-15 must be unchanged) and the
// x87 control word (2 bytes, then 2 unused).
#define SNAPSHOT_RFLAGS CANARY_BYTES
#define SNAPSHOT_MXCSR (CANARY_BYTES + 8)
#define SNAPSHOT_FPU_CONTROL (CANARY_BYTES + 12)
#define SNAPSHOT_BYTES (CANARY_BYTES + 16)
