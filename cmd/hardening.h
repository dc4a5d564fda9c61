#pragma once

#include <span>

namespace quenvale {

// Keeps the process's memory out of core dumps and away from other
// processes of the same user (ptrace, /proc/PID/mem). Called before any
// secret is read; a refusal is ignored, the program works all the same.
void forbidMemoryDumps() noexcept;

// Keeps the stack that the dialogue and the derivation use out of swap
// (VirtualLock on Windows);
// the secrets on the heap lock their own pages as they get them (Secret).
// Called before any secret is read from the terminal or a pipe; a refusal
// (RLIMIT_MEMLOCK, the working set's quota) is ignored, as with the dump
// guard.
void lockMemory() noexcept;

// Makes now the first calls that a dynamically linked C++ runtime binds
// lazily (operator new's malloc, operator delete's free), whose resolver
// saves every vector register on the stack, so that none is bound once a
// secret can be in one. Called before any secret is read.
void bindLibraryCalls();

// Overwrites the bytes of each argument in place, so that the process list
// and /proc/PID/cmdline no longer show them; the pointers stay valid and
// point at empty strings.
void scrubArguments(std::span<char*> arguments) noexcept;

#if defined(_WIN32)
// Overwrites a command line after the program's name (as the system splits
// it: up to the closing quote, or the first space or tab), in place; the
// name is left for the process list.
void scrubCommandLine(wchar_t* line) noexcept;
void scrubCommandLine(char* line) noexcept;
#endif

// Zeroes the vector registers that this CPU has (on x86-64 xmm/ymm, and
// zmm0-31 where there is AVX-512; on AArch64 v0-v31; elsewhere none): the C library's string and copy routines and the
// derivation's vectorised code leave secret bytes in them, which the kernel
// saves to memory on every switch, signal or ptrace stop. Called after the
// arguments are copied, after the dialogue's reads, after the derivation
// and last before exit.
void clearVectorRegisters() noexcept;

}  // namespace quenvale
