#pragma once
// Numbers shared by GameThunk.S and GameEntry.h; plain defines so the assembler's preprocessor reads them.

// What a game function gives back, and so what the thunk leaves of RAX and XMM0.
#define GAME_RETURNS_NOTHING 0  // RAX and XMM0 garbage
#define GAME_RETURNS_BYTE 1     // AL (bool and 8-bit values); bits 8-63 of RAX garbage
#define GAME_RETURNS_DWORD 2    // EAX; bits 32-63 of RAX garbage
#define GAME_RETURNS_QWORD 3    // RAX (64-bit values and pointers)
#define GAME_RETURNS_FLOAT 4    // the low 32 bits of XMM0; the rest of XMM0, and RAX, garbage

// struct GameEntry.
#define GAME_ENTRY_IMPL 0         // const void*: the host's function
#define GAME_ENTRY_RETURNS 8      // u32: GAME_RETURNS_*
#define GAME_ENTRY_STACK_ARGS 12  // u32: arguments past the fourth, passed on the stack
#define GAME_ENTRY_NAME 16        // const char*: the function's name in faults
#define GAME_ENTRY_WORLD 24       // World*: the world the host's function acts on, its first argument
#define GAME_ENTRY_SIZE 32
#define GAME_ENTRY_MAX_STACK_ARGS 7

// The pool of entries: each loads its descriptor and jumps to the thunk, at this stride.
#define GAME_ENTRY_STUB_SIZE 16
#define GAME_ENTRY_POOL_SIZE 256

// What the thunk writes where the game leaves undefined bits: above a narrow return, in the
// volatile registers it does not return in, and in the caller's four home slots.
#define GAME_GARBAGE 0xBADC0FFEE0DDF00D
