#pragma once

namespace quenvale {

// Zeroes the vector registers that this CPU has (on x86-64 xmm/ymm, and
// zmm0-31 where there is AVX-512; on AArch64 v0-v31; elsewhere none): the C
// library's string and copy routines and the derivation's vectorised code
// leave secret bytes in them, which the kernel saves to memory on every
// switch, signal or ptrace stop. Called after the arguments are copied,
// after the dialogue's reads, after the derivation and last before exit.
void clearVectorRegisters() noexcept;

}  // namespace quenvale
