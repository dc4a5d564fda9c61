#pragma once

#include <span>

namespace quenvale {

// Keeps the process's memory out of core dumps and away from other
// processes of the same user (ptrace, /proc/PID/mem). Called before any
// secret is read; a refusal is ignored, the program works all the same.
void forbidMemoryDumps() noexcept;

// Keeps every page the process has or will have out of swap, each from the
// moment it is first touched. Called before any secret is read; a refusal
// (RLIMIT_MEMLOCK too small) is ignored, as with the dump guard. Does
// nothing on Windows.
void lockMemory() noexcept;

// Overwrites the bytes of each argument in place, so that the process list
// and /proc/PID/cmdline no longer show them; the pointers stay valid and
// point at empty strings.
void scrubArguments(std::span<char*> arguments) noexcept;

// Zeroes the vector registers that this CPU has (on x86-64 xmm/ymm, and
// zmm0-31 where there is AVX-512; on AArch64 v0-v31; on other CPUs none): the C library's string and copy routines leave secret
// bytes in them, which the kernel saves to memory on every switch, signal
// or ptrace stop. Call it last, once no secret is live.
void clearVectorRegisters() noexcept;

}  // namespace quenvale
