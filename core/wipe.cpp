#include <string.h>  // explicit_bzero

#include <array>

#include "quenvale/secret.h"

namespace quenvale {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        explicit_bzero(bytes.data(), bytes.size());
    }
}

// Not inlined, so that the area lies below the caller's frame, where the
// dead frames of its earlier calls were.
[[gnu::noinline]] void wipeStack() noexcept {
    std::array<std::uint8_t, stackWipeSize> area;
    wipe(area);
    // The area must count as used, or the whole frame could be left out.
    asm volatile("" : : "r"(area.data()) : "memory");
}

}  // namespace quenvale
