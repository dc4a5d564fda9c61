/*
 * Zeroes a span with SecureZeroMemory; NOMINMAX stops windows.h defining min and max.
 */
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // SecureZeroMemory

#include "quenvale/wipe.h"

namespace quenvale {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        SecureZeroMemory(bytes.data(), bytes.size());
    }
}

}  // namespace quenvale
