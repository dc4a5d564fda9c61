#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>  // SecureZeroMemory, VirtualLock

#include "quenvale/secret.h"

namespace quenvale {

void wipe(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) {
        SecureZeroMemory(bytes.data(), bytes.size());
    }
}

void lockPages(std::span<std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return;
    std::uint8_t* start = bytes.data();
    if (VirtualLock(start, bytes.size()) || GetLastError() != ERROR_WORKING_SET_QUOTA) return;
    // The locked pages count against the working set's minimum (a few
    // dozen pages by default): raise both bounds by what this lock needs,
    // with a page either side for the rounding, and try once more.
    SIZE_T minimum = 0, maximum = 0;
    HANDLE self = GetCurrentProcess();
    if (!GetProcessWorkingSetSize(self, &minimum, &maximum)) return;
    const SIZE_T more = bytes.size() + 2 * 4096;
    if (SetProcessWorkingSetSize(self, minimum + more, maximum + more)) {
        VirtualLock(start, bytes.size());
    }
}

}  // namespace quenvale
