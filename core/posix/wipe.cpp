#include <string.h>  // explicit_bzero
#include <sys/mman.h>

#include "quenvale/secret.h"

namespace quenvale {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        explicit_bzero(bytes.data(), bytes.size());
    }
}

void lockPages(std::span<std::uint8_t> bytes) noexcept {
    // On fault: a page not yet touched costs nothing until it is.
    if (!bytes.empty()) {
        mlock2(bytes.data(), bytes.size(), MLOCK_ONFAULT);
    }
}

}  // namespace quenvale
