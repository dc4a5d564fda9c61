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
    // mlock, not mlock2's lock on fault: the pages are written at once
    // anyway, and valgrind, under which the tests run the program, does not
    // know mlock2.
    if (!bytes.empty()) {
        mlock(bytes.data(), bytes.size());
    }
}

}  // namespace quenvale
