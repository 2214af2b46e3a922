// The guarded caller of the plugin (see GuardedCall.h) and the canary routines it shares with the
// game's own code (MenuModel.S).

#include "GameEntryLayout.h"
#include "GuardedCallLayout.h"

    .text

    // SimSeedCanaries: loads every callee-saved register from SimCanaries. A leaf that breaks the
    // convention on purpose: its callers have saved those registers.
    .p2align 4
    .globl SimSeedCanaries
    .def SimSeedCanaries; .scl 2; .type 32; .endef
SimSeedCanaries:
    lea SimCanaries(%rip), %rax
    mov 0x00(%rax), %rbx
    mov 0x08(%rax), %rbp
    mov 0x10(%rax), %rsi
    mov 0x18(%rax), %rdi
    mov 0x20(%rax), %r12
    mov 0x28(%rax), %r13
    mov 0x30(%rax), %r14
    mov 0x38(%rax), %r15
    movdqu CANARY_XMM_OFFSET + 0x00(%rax), %xmm6
    movdqu CANARY_XMM_OFFSET + 0x10(%rax), %xmm7
    movdqu CANARY_XMM_OFFSET + 0x20(%rax), %xmm8
    movdqu CANARY_XMM_OFFSET + 0x30(%rax), %xmm9
    movdqu CANARY_XMM_OFFSET + 0x40(%rax), %xmm10
    movdqu CANARY_XMM_OFFSET + 0x50(%rax), %xmm11
    movdqu CANARY_XMM_OFFSET + 0x60(%rax), %xmm12
    movdqu CANARY_XMM_OFFSET + 0x70(%rax), %xmm13
    movdqu CANARY_XMM_OFFSET + 0x80(%rax), %xmm14
    movdqu CANARY_XMM_OFFSET + 0x90(%rax), %xmm15
    ret

    // SimCheckCanaries(rcx: caller): a snapshot of the callee-saved registers goes to
    // SimCanariesKept, which reports those that lost their canary; they are then seeded again.
    .set SNAPSHOT, 0x20
    .p2align 4
    .globl SimCheckCanaries
    .def SimCheckCanaries; .scl 2; .type 32; .endef
    .seh_proc SimCheckCanaries
SimCheckCanaries:
    sub $0x108, %rsp
    .seh_stackalloc 0x108
    .seh_endprologue
    mov %rbx, SNAPSHOT + 0x00(%rsp)
    mov %rbp, SNAPSHOT + 0x08(%rsp)
    mov %rsi, SNAPSHOT + 0x10(%rsp)
    mov %rdi, SNAPSHOT + 0x18(%rsp)
    mov %r12, SNAPSHOT + 0x20(%rsp)
    mov %r13, SNAPSHOT + 0x28(%rsp)
    mov %r14, SNAPSHOT + 0x30(%rsp)
    mov %r15, SNAPSHOT + 0x38(%rsp)
    movdqu %xmm6, SNAPSHOT + CANARY_XMM_OFFSET + 0x00(%rsp)
    movdqu %xmm7, SNAPSHOT + CANARY_XMM_OFFSET + 0x10(%rsp)
    movdqu %xmm8, SNAPSHOT + CANARY_XMM_OFFSET + 0x20(%rsp)
    movdqu %xmm9, SNAPSHOT + CANARY_XMM_OFFSET + 0x30(%rsp)
    movdqu %xmm10, SNAPSHOT + CANARY_XMM_OFFSET + 0x40(%rsp)
    movdqu %xmm11, SNAPSHOT + CANARY_XMM_OFFSET + 0x50(%rsp)
    movdqu %xmm12, SNAPSHOT + CANARY_XMM_OFFSET + 0x60(%rsp)
    movdqu %xmm13, SNAPSHOT + CANARY_XMM_OFFSET + 0x70(%rsp)
    movdqu %xmm14, SNAPSHOT + CANARY_XMM_OFFSET + 0x80(%rsp)
    movdqu %xmm15, SNAPSHOT + CANARY_XMM_OFFSET + 0x90(%rsp)
    mov %rcx, %rdx
    lea SNAPSHOT(%rsp), %rcx
    call SimCanariesKept
    test %eax, %eax
    jnz 1f
    call SimSeedCanaries
1:
    add $0x108, %rsp
    ret
    .seh_endproc

    // SimGuardedCall(rcx: GuardedCallFrame*): saves the callee-saved registers, seeds them, fills
    // the callee's home slots with garbage, calls, keeps RAX, checks the canaries and restores.
    // An exception that reaches this frame goes to SimGuardedCallEscape, which ends the run.
    .set FRAME_POINTER, GUARDED_CALL_FRAME_SLOT
    .set SAVED_XMM, 0x30
    .p2align 4
    .globl SimGuardedCall
    .def SimGuardedCall; .scl 2; .type 32; .endef
    .seh_proc SimGuardedCall
SimGuardedCall:
    push %rbx
    .seh_pushreg %rbx
    push %rbp
    .seh_pushreg %rbp
    push %rsi
    .seh_pushreg %rsi
    push %rdi
    .seh_pushreg %rdi
    push %r12
    .seh_pushreg %r12
    push %r13
    .seh_pushreg %r13
    push %r14
    .seh_pushreg %r14
    push %r15
    .seh_pushreg %r15
    sub $0xD8, %rsp
    .seh_stackalloc 0xD8
    movaps %xmm6, SAVED_XMM + 0x00(%rsp)
    .seh_savexmm %xmm6, SAVED_XMM + 0x00
    movaps %xmm7, SAVED_XMM + 0x10(%rsp)
    .seh_savexmm %xmm7, SAVED_XMM + 0x10
    movaps %xmm8, SAVED_XMM + 0x20(%rsp)
    .seh_savexmm %xmm8, SAVED_XMM + 0x20
    movaps %xmm9, SAVED_XMM + 0x30(%rsp)
    .seh_savexmm %xmm9, SAVED_XMM + 0x30
    movaps %xmm10, SAVED_XMM + 0x40(%rsp)
    .seh_savexmm %xmm10, SAVED_XMM + 0x40
    movaps %xmm11, SAVED_XMM + 0x50(%rsp)
    .seh_savexmm %xmm11, SAVED_XMM + 0x50
    movaps %xmm12, SAVED_XMM + 0x60(%rsp)
    .seh_savexmm %xmm12, SAVED_XMM + 0x60
    movaps %xmm13, SAVED_XMM + 0x70(%rsp)
    .seh_savexmm %xmm13, SAVED_XMM + 0x70
    movaps %xmm14, SAVED_XMM + 0x80(%rsp)
    .seh_savexmm %xmm14, SAVED_XMM + 0x80
    movaps %xmm15, SAVED_XMM + 0x90(%rsp)
    .seh_savexmm %xmm15, SAVED_XMM + 0x90
    .seh_handler SimGuardedCallEscape, @except
    .seh_endprologue
    mov %rcx, FRAME_POINTER(%rsp)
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
    mov GUARDED_CALL_CALLER(%rcx), %rcx
    call SimCheckCanaries
    movaps SAVED_XMM + 0x00(%rsp), %xmm6
    movaps SAVED_XMM + 0x10(%rsp), %xmm7
    movaps SAVED_XMM + 0x20(%rsp), %xmm8
    movaps SAVED_XMM + 0x30(%rsp), %xmm9
    movaps SAVED_XMM + 0x40(%rsp), %xmm10
    movaps SAVED_XMM + 0x50(%rsp), %xmm11
    movaps SAVED_XMM + 0x60(%rsp), %xmm12
    movaps SAVED_XMM + 0x70(%rsp), %xmm13
    movaps SAVED_XMM + 0x80(%rsp), %xmm14
    movaps SAVED_XMM + 0x90(%rsp), %xmm15
    add $0xD8, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rdi
    pop %rsi
    pop %rbp
    pop %rbx
    ret
    .seh_endproc
