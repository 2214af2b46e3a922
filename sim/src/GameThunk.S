// The thunk every game function and slot runs behind (GameEntry.h), its pool of entries, and the named entries of the
// menu-model callees. An entry puts its GameEntry in RAX, which carries no argument, and jumps to the thunk.

#include "GameEntryLayout.h"

    .text

    // Frame of the thunk below its two pushes (RSP aligned to 16 first).
    .set OUT_ARGS, 0x20        // arguments past the fourth, passed on to the host's function
    .set SAVED_GPR, 0x60       // RCX, RDX, R8, R9
    .set SAVED_XMM, 0x80       // XMM0-XMM3
    .set FRAME, 0xC0
    // From RBP (the entry RSP less the two pushes): the caller's home slots and stack arguments.
    .set HOME, 0x18
    .set STACK_ARGS, 0x38

    // Copies the four argument registers, integer and vector, to (store 1) or from (store 0) the frame.
    .macro ARGUMENTS store
    .set place, SAVED_GPR
    .irp reg, rcx, rdx, r8, r9
    .if \store
    mov %\reg, place(%rsp)
    .else
    mov place(%rsp), %\reg
    .endif
    .set place, place + 8
    .endr
    .set place, SAVED_XMM
    .irp n, 0, 1, 2, 3
    .if \store
    movaps %xmm\n, place(%rsp)
    .else
    movaps place(%rsp), %xmm\n
    .endif
    .set place, place + 16
    .endr
    .endm

    // Copies EAX stack arguments from the caller's frame to place in the frame (R11 counts from 0,
    // R10 carries), looping at label loop, then goes on at done.
    .macro STACK_ARGUMENTS place, loop, done
\loop:
    cmp %eax, %r11d
    jae \done
    mov STACK_ARGS(%rbp, %r11, 8), %r10
    mov %r10, \place(%rsp, %r11, 8)
    inc %r11d
    jmp \loop\()b
    .endm

    // The thunk for the GameEntry at RAX, entered with the stack exactly as the caller left it.
    .p2align 4
    .seh_proc SimGameThunk
SimGameThunk:
    push %rbp
    .seh_pushreg %rbp
    push %rbx
    .seh_pushreg %rbx
    mov %rsp, %rbp
    .seh_setframe %rbp, 0
    .seh_endprologue
    mov %rax, %rbx
    sub $FRAME, %rsp
    and $-16, %rsp

    // At entry RSP + 8 must be a multiple of 16 (entry RSP is RBP + 16). Only the misalignment report calls out first,
    // so only it saves the arguments.
    lea 0x18(%rbp), %rax
    test $0xF, %al
    jnz 8f
1:
    // An entry with a world passes it first and the caller's arguments one place on (none is floating-point,
    // GameEntry.h): stack arguments move up a slot, R9 to the first, RCX, RDX, R8 to the next register.
    mov GAME_ENTRY_STACK_ARGS(%rbx), %eax
    xor %r11d, %r11d
    cmpq $0, GAME_ENTRY_WORLD(%rbx)
    jne 3f
    STACK_ARGUMENTS OUT_ARGS, 2, 9f
3:
    STACK_ARGUMENTS OUT_ARGS+8, 10, 11f
11:
    mov %r9, OUT_ARGS(%rsp)
    mov %r8, %r9
    mov %rdx, %r8
    mov %rcx, %rdx
    mov GAME_ENTRY_WORLD(%rbx), %rcx
9:
    // The home slots are the callee's to write.
    movabs $GAME_GARBAGE, %rax
    mov %rax, HOME + 0x00(%rbp)
    mov %rax, HOME + 0x08(%rbp)
    mov %rax, HOME + 0x10(%rbp)
    mov %rax, HOME + 0x18(%rbp)

    call *GAME_ENTRY_IMPL(%rbx)

    // Garbage wherever the result leaves bits undefined.
    movabs $GAME_GARBAGE, %r10
    movq %r10, %xmm1
    punpcklqdq %xmm1, %xmm1
    mov GAME_ENTRY_RETURNS(%rbx), %r11d
    cmp $GAME_RETURNS_QWORD, %r11d
    je 6f
    cmp $GAME_RETURNS_BYTE, %r11d
    jne 4f
    movzbl %al, %eax
    mov %r10, %r11
    shr $8, %r11
    shl $8, %r11
    or %r11, %rax
    jmp 6f
4:
    cmp $GAME_RETURNS_DWORD, %r11d
    jne 5f
    mov %eax, %eax
    mov %r10, %r11
    shr $32, %r11
    shl $32, %r11
    or %r11, %rax
    jmp 6f
5:
    mov %r10, %rax
    cmp $GAME_RETURNS_FLOAT, %r11d
    jne 6f
    movss %xmm0, %xmm1        // the result in the low 32 bits, garbage above
    movaps %xmm1, %xmm0
    movq %r10, %xmm1
    punpcklqdq %xmm1, %xmm1
    jmp 7f
6:
    movaps %xmm1, %xmm0
7:
    .irp n, 2, 3, 4, 5
    movaps %xmm1, %xmm\n
    .endr
    .irp reg, rcx, rdx, r8, r9, r11
    mov %r10, %\reg
    .endr
    lea (%rbp), %rsp
    pop %rbx
    pop %rbp
    ret
8:
    ARGUMENTS 1
    mov %rbx, %rcx
    lea 0x10(%rbp), %rdx
    call SimGameEntryMisaligned
    ARGUMENTS 0
    jmp 1b
    .seh_endproc

    // GAME_ENTRY name, descriptor: an entry at name for the GameEntry at descriptor.
    .macro GAME_ENTRY name, descriptor
\name:
    lea \descriptor(%rip), %rax
    jmp SimGameThunk
    .endm

    // The pool: entry i, at SimGameEntryStubs + i * GAME_ENTRY_STUB_SIZE, uses descriptor i of
    // SimGameEntries (filled by EnterThrough).
    .if GAME_ENTRY_POOL_SIZE - 256
    .error "the pool below is laid out as 16 x 16 entries: GAME_ENTRY_POOL_SIZE must be 256"
    .endif
    .p2align 4
    .globl SimGameEntryStubs
SimGameEntryStubs:
    .irp high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .irp low, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .org SimGameEntryStubs + (\high * 16 + \low) * GAME_ENTRY_STUB_SIZE, 0xCC  // fails if an entry outgrows its size
    .def SimGameEntry\high\()_\low; .scl 3; .type 32; .endef
    GAME_ENTRY SimGameEntry\high\()_\low, SimGameEntries+(\high*16+\low)*GAME_ENTRY_SIZE
    .endr
    .endr

    // The menu-model function's callees, called by name from MenuModel.S.
    .macro NAMED_ENTRY name
    .p2align 4, 0xCC
    .globl \name
    .def \name; .scl 2; .type 32; .endef
    GAME_ENTRY \name, \name\()Entry
    .endm

    NAMED_ENTRY SimNpcForMenuModel
    NAMED_ENTRY SimStartMenuAnimations
    NAMED_ENTRY SimCopyWornArmour
