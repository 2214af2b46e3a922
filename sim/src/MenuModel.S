// The game function that sets up the container menu's model, and its never-hooked twin, run under the guarded caller
// (GuardedCall.h). It keeps the context in its frame, touches no callee-saved register and checks the canaries after
// each call, so a callee that breaks one is named by its site. The callees are the game's entries (GameThunk.S).

    .text

    .set CONTEXT, 0x20         // the context record, in the frame

    // The call to callee at offset bytes from the function's start, the gap before it filled with NOPs.
    .macro CALL_AT name, offset, callee
    .org \name + \offset, 0x90
    call \callee
    .endm

    // Stores a call's result (register reg) at offset field of the context, then checks the canaries
    // in the name of the site label, for the context's world (+0x38).
    .macro STORE_AND_CHECK reg, field, label
    mov CONTEXT(%rsp), %rcx
    mov \reg, \field(%rcx)
    mov 0x38(%rcx), %rdx
    lea \label(%rip), %rcx
    call SimCheckCanaries
    .endm

    // One context record in RCX (MenuModelContext); three 5-byte relative calls at fixed offsets, NOPs between:
    //   +0x1B  NPC base for the model     (context.playerBase)            -> context.npcResult
    //   +0xC7  start the model animations (context.menuActor, .keyword)   -> context.animationResult
    //   +0xE9  copy the worn armour       (context.playerActor, .value)   -> context.armourResult
    .macro MENU_MODEL name
    .p2align 4
    .globl \name
    .def \name; .scl 2; .type 32; .endef
    .seh_proc \name
\name:
    sub $0x28, %rsp
    .seh_stackalloc 0x28
    .seh_endprologue
    mov %rcx, CONTEXT(%rsp)
    mov 0x00(%rcx), %rcx
    CALL_AT \name, 0x1B, SimNpcForMenuModel
    STORE_AND_CHECK %rax, 0x28, SimSite1B
    mov CONTEXT(%rsp), %rax
    mov 0x08(%rax), %rcx
    mov 0x10(%rax), %rdx
    CALL_AT \name, 0xC7, SimStartMenuAnimations
    jmp 1f                     // the animation result is stored out of line, after the last site
2:
    mov 0x18(%rax), %rcx
    mov 0x20(%rax), %rdx
    CALL_AT \name, 0xE9, SimCopyWornArmour
    STORE_AND_CHECK %eax, 0x34, SimSiteE9
    add $0x28, %rsp
    ret
1:
    STORE_AND_CHECK %al, 0x30, SimSiteC7
    mov CONTEXT(%rsp), %rax
    jmp 2b
    .seh_endproc
    .endm

    MENU_MODEL SimMenuModelSetUp
    MENU_MODEL SimMenuModelSetUpTwin

    .section .rdata, "dr"
SimSite1B:
    .asciz "the menu-model function's call at +0x1B (NPC base)"
SimSiteC7:
    .asciz "the menu-model function's call at +0xC7 (start the animations)"
SimSiteE9:
    .asciz "the menu-model function's call at +0xE9 (copy the worn armour)"
