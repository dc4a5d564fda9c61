#include "vector_registers.h"

// The CPU's registers, not the system's: the same on every platform.

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The header is written for C: clang's C++ has no _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define QUENVALE_CPU_ACTIVE(glibcName, gccName) CPU_FEATURE_ACTIVE(glibcName)
#else
#define QUENVALE_CPU_ACTIVE(glibcName, gccName) __builtin_cpu_supports(gccName)
#endif

namespace quenvale {
namespace {

#if defined(__x86_64__)
// Each in a function of its own, so that the instructions are only reached
// on a CPU that has them.
[[gnu::target("avx512f")]] void clearZmm16To31() noexcept {
    asm volatile(
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31"
        :
        :
        : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
          "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

// vzeroall zeroes all of ymm0-15, and of zmm0-15 too, but not zmm16-31.
[[gnu::target("avx")]] void clearYmm0To15() noexcept {
    asm volatile("vzeroall"
                 :
                 :
                 : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                   "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

void clearXmm0To15() noexcept {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
        "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
        "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
        "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
        "pxor %%xmm15, %%xmm15"
        :
        :
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
          "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}
#endif

#if defined(__aarch64__)
// Writing a V register zeroes the rest of its SVE Z register too. The low
// halves of v8-v15 are the caller's to keep under the ABI: for the clobbers
// below the compiler saves and restores them, so they end as they were at
// the call, and what was in their upper halves and in every other register
// is gone.
void clearV0To31() noexcept {
    asm volatile(
        "movi v0.16b, #0\n\tmovi v1.16b, #0\n\tmovi v2.16b, #0\n\tmovi v3.16b, #0\n\t"
        "movi v4.16b, #0\n\tmovi v5.16b, #0\n\tmovi v6.16b, #0\n\tmovi v7.16b, #0\n\t"
        "movi v8.16b, #0\n\tmovi v9.16b, #0\n\tmovi v10.16b, #0\n\tmovi v11.16b, #0\n\t"
        "movi v12.16b, #0\n\tmovi v13.16b, #0\n\tmovi v14.16b, #0\n\tmovi v15.16b, #0\n\t"
        "movi v16.16b, #0\n\tmovi v17.16b, #0\n\tmovi v18.16b, #0\n\tmovi v19.16b, #0\n\t"
        "movi v20.16b, #0\n\tmovi v21.16b, #0\n\tmovi v22.16b, #0\n\tmovi v23.16b, #0\n\t"
        "movi v24.16b, #0\n\tmovi v25.16b, #0\n\tmovi v26.16b, #0\n\tmovi v27.16b, #0\n\t"
        "movi v28.16b, #0\n\tmovi v29.16b, #0\n\tmovi v30.16b, #0\n\tmovi v31.16b, #0"
        :
        :
        : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12",
          "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24",
          "v25", "v26", "v27", "v28", "v29", "v30", "v31");
}
#endif

}  // namespace

void clearVectorRegisters() noexcept {
#if defined(__x86_64__)
    // A feature counts when the CPU has it and the kernel saves its state.
    // Where the C library says so, its answer from start-up is taken:
    // asking the CPU again costs a trip to the hypervisor in a virtual
    // machine, and a run is mostly start-up.
    if (QUENVALE_CPU_ACTIVE(AVX512F, "avx512f")) {
        clearZmm16To31();
    }
    if (QUENVALE_CPU_ACTIVE(AVX, "avx")) {
        clearYmm0To15();
    } else {
        clearXmm0To15();
    }
#elif defined(__aarch64__)
    // Advanced SIMD is part of every AArch64 CPU that Linux runs on.
    clearV0To31();
#endif
}

}  // namespace quenvale
