// The game function that sets up the container menu's model, and its never-hooked twin.
// It takes one context record (rcx, see MenuModelContext) and makes three 5-byte relative calls
// at fixed offsets from its start, in address order:
//   +0x1B  NPC base for the model     (context.playerBase)            -> context.npcResult
//   +0xC7  start the model animations (context.menuActor, .keyword)   -> context.animationResult
//   +0xE9  copy the worn armour       (context.playerActor, .value)   -> context.armourResult
// The gaps are filled with NOPs so the call sites stand exactly where the hooks expect them.

    .text

    .macro MENU_MODEL name
    .p2align 4
    .globl \name
    .def \name; .scl 2; .type 32; .endef
    .seh_proc \name
\name:
    push %rbx
    .seh_pushreg %rbx
    sub $0x20, %rsp
    .seh_stackalloc 0x20
    .seh_endprologue
    mov %rcx, %rbx
    mov 0x00(%rbx), %rcx
    .org \name + 0x1B, 0x90
    call SimNpcForMenuModel
    mov %rax, 0x28(%rbx)
    mov 0x08(%rbx), %rcx
    mov 0x10(%rbx), %rdx
    .org \name + 0xC7, 0x90
    call SimStartMenuAnimations
    mov %al, 0x30(%rbx)
    mov 0x18(%rbx), %rcx
    mov 0x20(%rbx), %rdx
    .org \name + 0xE9, 0x90
    call SimCopyWornArmour
    mov %eax, 0x34(%rbx)
    add $0x20, %rsp
    pop %rbx
    ret
    .seh_endproc
    .endm

    MENU_MODEL SimMenuModelSetUp
    MENU_MODEL SimMenuModelSetUpTwin
