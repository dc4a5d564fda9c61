/*
 * Zeroes a span with explicit_bzero, which compilers do not drop.
 */
#include <string.h>  // explicit_bzero

#include "quenvale/wipe.h"

namespace quenvale {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        explicit_bzero(bytes.data(), bytes.size());
    }
}

}  // namespace quenvale
