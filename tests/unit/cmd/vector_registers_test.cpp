#include "vector_registers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quenvale {
namespace {

#if defined(__aarch64__)
// The residue test cannot take an image under qemu-user, so the AArch64
// clear is checked here: a pattern in every SIMD register, then the clear,
// then the registers read back. The low halves of v8-v15 come back as they
// were at the call, as the ABI wants; every other byte must be zero.
TEST(ClearVectorRegisters, LeavesNothingInTheSimdRegisters) {
    alignas(16) std::uint8_t after[32][16];
    std::uint8_t* at = &after[0][0];
    asm volatile("movi v0.16b, #0xa5\n\tmovi v1.16b, #0xa5\n\tmovi v2.16b, #0xa5\n\tmovi v3.16b, #0xa5\n\tmovi v4.16b, #0xa5\n\tmovi v5.16b, #0xa5\n\tmovi v6.16b, #0xa5\n\tmovi v7.16b, #0xa5\n\tmovi v8.16b, #0xa5\n\tmovi v9.16b, #0xa5\n\tmovi v10.16b, #0xa5\n\tmovi v11.16b, #0xa5\n\tmovi v12.16b, #0xa5\n\tmovi v13.16b, #0xa5\n\tmovi v14.16b, #0xa5\n\tmovi v15.16b, #0xa5\n\tmovi v16.16b, #0xa5\n\tmovi v17.16b, #0xa5\n\tmovi v18.16b, #0xa5\n\tmovi v19.16b, #0xa5\n\tmovi v20.16b, #0xa5\n\tmovi v21.16b, #0xa5\n\tmovi v22.16b, #0xa5\n\tmovi v23.16b, #0xa5\n\tmovi v24.16b, #0xa5\n\tmovi v25.16b, #0xa5\n\tmovi v26.16b, #0xa5\n\tmovi v27.16b, #0xa5\n\tmovi v28.16b, #0xa5\n\tmovi v29.16b, #0xa5\n\tmovi v30.16b, #0xa5\n\tmovi v31.16b, #0xa5"
                 :
                 :
                 : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
    clearVectorRegisters();
    asm volatile("st1 {v0.16b, v1.16b, v2.16b, v3.16b}, [%0], #64\n\tst1 {v4.16b, v5.16b, v6.16b, v7.16b}, [%0], #64\n\tst1 {v8.16b, v9.16b, v10.16b, v11.16b}, [%0], #64\n\tst1 {v12.16b, v13.16b, v14.16b, v15.16b}, [%0], #64\n\tst1 {v16.16b, v17.16b, v18.16b, v19.16b}, [%0], #64\n\tst1 {v20.16b, v21.16b, v22.16b, v23.16b}, [%0], #64\n\tst1 {v24.16b, v25.16b, v26.16b, v27.16b}, [%0], #64\n\tst1 {v28.16b, v29.16b, v30.16b, v31.16b}, [%0], #64"
                 : "+r"(at)
                 :
                 : "memory");
    for (int v = 0; v < 32; ++v) {
        const int from = (v >= 8 && v <= 15) ? 8 : 0;
        for (int b = from; b < 16; ++b) {
            EXPECT_EQ(after[v][b], 0) << "v" << v << " byte " << b;
        }
    }
}
#endif

}  // namespace
}  // namespace quenvale
