// The guarded caller of the plugin (GuardedCall.h) and the canary routines it shares with MenuModel.S.

#include "GameEntryLayout.h"
#include "GuardedCallLayout.h"

    .text

    // Copies every callee-saved register to (store 1) or from (store 0) a canary table or snapshot at \base(\at), in
    // GuardedCallLayout.h's order.
    .macro CALLEE_SAVED store, base, at
    .set place, \base
    .irp reg, rbx, rbp, rsi, rdi, r12, r13, r14, r15
    .if \store
    mov %\reg, place(\at)
    .else
    mov place(\at), %\reg
    .endif
    .set place, place + 8
    .endr
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .if \store
    movdqu %xmm\n, place(\at)
    .else
    movdqu place(\at), %xmm\n
    .endif
    .set place, place + 16
    .endr
    .if place - \base - CANARY_BYTES
    .error "the callee-saved registers do not fill CANARY_BYTES"
    .endif
    .endm

    // SimSeedCanaries: every callee-saved register from SimCanaries, the direction flag cleared, MXCSR and the x87
    // control word set to MSVC's values. A leaf that breaks the convention on purpose: its callers have saved that
    // state.
    .p2align 4
    .globl SimSeedCanaries
    .def SimSeedCanaries; .scl 2; .type 32; .endef
SimSeedCanaries:
    lea SimCanaries(%rip), %rax
    CALLEE_SAVED 0, 0, %rax
    cld
    ldmxcsr SimMsvcMxcsr(%rip)
    fldcw SimMsvcFpuControl(%rip)
    ret

    // SimCheckCanaries(rcx: caller, rdx: world): a snapshot of the callee-saved registers, RFLAGS, MXCSR and x87
    // control word goes to SimCanariesKept. The direction flag is cleared before any C++ runs; everything is seeded
    // again after a report.
    .set SNAPSHOT, 0x20
    .set CHECK_FRAME, 0x118    // the snapshot, and RSP aligned to 16 for the calls
    .if SNAPSHOT + SNAPSHOT_BYTES > CHECK_FRAME
    .error "the snapshot does not fit the frame of SimCheckCanaries"
    .endif
    .p2align 4
    .globl SimCheckCanaries
    .def SimCheckCanaries; .scl 2; .type 32; .endef
    .seh_proc SimCheckCanaries
SimCheckCanaries:
    sub $CHECK_FRAME, %rsp
    .seh_stackalloc CHECK_FRAME
    .seh_endprologue
    CALLEE_SAVED 1, SNAPSHOT, %rsp
    pushfq
    pop %rax
    mov %rax, SNAPSHOT + SNAPSHOT_RFLAGS(%rsp)
    cld
    stmxcsr SNAPSHOT + SNAPSHOT_MXCSR(%rsp)
    fnstcw SNAPSHOT + SNAPSHOT_FPU_CONTROL(%rsp)
    mov %rdx, %r8
    mov %rcx, %rdx
    lea SNAPSHOT(%rsp), %rcx
    call SimCanariesKept
    test %eax, %eax
    jnz 1f
    call SimSeedCanaries
1:
    add $CHECK_FRAME, %rsp
    ret
    .seh_endproc

    // SimGuardedCall(rcx: GuardedCallFrame*): saves the callee-saved registers and the host's MXCSR and x87 control
    // word, seeds them, fills the home slots with garbage, calls, keeps RAX, checks the canaries and restores.
    // An exception reaching this frame goes to SimGuardedCallEscape, which ends the run or, for a frame that catches,
    // unwinds to SimGuardedCallCaught: canaries unchecked, everything restored as after a return.
    .set FRAME_POINTER, GUARDED_CALL_FRAME_SLOT
    .set HOST_MXCSR, 0x28
    .set HOST_FPU_CONTROL, 0x2C
    .set SAVED_XMM, 0x30
    .p2align 4
    .globl SimGuardedCall
    .def SimGuardedCall; .scl 2; .type 32; .endef
    .seh_proc SimGuardedCall
SimGuardedCall:
    .irp reg, rbx, rbp, rsi, rdi, r12, r13, r14, r15
    push %\reg
    .seh_pushreg %\reg
    .endr
    sub $0xD8, %rsp
    .seh_stackalloc 0xD8
    .set place, SAVED_XMM
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movaps %xmm\n, place(%rsp)
    .seh_savexmm %xmm\n, place
    .set place, place + 16
    .endr
    .seh_handler SimGuardedCallEscape, @except
    .seh_endprologue
    mov %rcx, FRAME_POINTER(%rsp)
    stmxcsr HOST_MXCSR(%rsp)
    fnstcw HOST_FPU_CONTROL(%rsp)
    call SimSeedCanaries
    movabs $GAME_GARBAGE, %rax
    mov %rax, 0x00(%rsp)
    mov %rax, 0x08(%rsp)
    mov %rax, 0x10(%rsp)
    mov %rax, 0x18(%rsp)
    mov FRAME_POINTER(%rsp), %rax
    mov GUARDED_CALL_ARGS + 0x00(%rax), %rcx
    mov GUARDED_CALL_ARGS + 0x08(%rax), %rdx
    mov GUARDED_CALL_ARGS + 0x10(%rax), %r8
    mov GUARDED_CALL_ARGS + 0x18(%rax), %r9
    call *GUARDED_CALL_TARGET(%rax)
    mov FRAME_POINTER(%rsp), %rcx
    mov %rax, GUARDED_CALL_RESULT(%rcx)
    mov GUARDED_CALL_WORLD(%rcx), %rdx
    mov GUARDED_CALL_CALLER(%rcx), %rcx
    call SimCheckCanaries
    jmp 2f
    .globl SimGuardedCallCaught
SimGuardedCallCaught:
    cld
2:
    ldmxcsr HOST_MXCSR(%rsp)
    fldcw HOST_FPU_CONTROL(%rsp)
    .set place, SAVED_XMM
    .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movaps place(%rsp), %xmm\n
    .set place, place + 16
    .endr
    add $0xD8, %rsp
    .irp reg, r15, r14, r13, r12, rdi, rsi, rbp, rbx
    pop %\reg
    .endr
    ret
    .seh_endproc
