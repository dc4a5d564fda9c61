#include <array>

#include "quenvale/secret.h"

// wipe() itself is in posix/ or windows/: each system has its own call that
// the compiler may not drop.

namespace quenvale {

// Not inlined, so that the area lies below the caller's frame, where the
// dead frames of its earlier calls were.
[[gnu::noinline]] void wipeStack() noexcept {
    std::array<std::uint8_t, stackWipeSize> area;
    wipe(area);
    // The area must count as used, or the whole frame could be left out.
    asm volatile("" : : "r"(area.data()) : "memory");
}

}  // namespace quenvale
