#include "quenvale/wipe.h"

// wipe() itself is in posix/ or windows/: each system has its own call that
// the compiler may not drop.

namespace quenvale {

// Not inlined, so that the area lies below the caller's frame, where the
// dead frames of its earlier calls were. The area is taken as the frame
// grows (a probe per page where the system commits the stack as it is
// touched, as Windows does), so it can also make the pages below the caller
// ready to be locked.
[[gnu::noinline]] void wipeStack(std::size_t depth) noexcept {
    auto* area = static_cast<std::uint8_t*>(__builtin_alloca(depth));
    wipe({area, depth});
    // The area must count as used, or the whole frame could be left out.
    asm volatile("" : : "r"(area) : "memory");
}

}  // namespace quenvale
