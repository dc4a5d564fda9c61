#include "memory_lock.h"

#include "windows_api.h"

namespace quenvale {

bool lockPages(std::span<std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return true;
    std::uint8_t* start = bytes.data();
    if (VirtualLock(start, bytes.size())) return true;
    if (GetLastError() != ERROR_WORKING_SET_QUOTA) return false;
    // The locked pages count against the working set's minimum (a few
    // dozen pages by default): raise both bounds by what this lock needs,
    // with a page either side for the rounding, and try once more.
    SIZE_T minimum = 0, maximum = 0;
    HANDLE self = GetCurrentProcess();
    if (!GetProcessWorkingSetSize(self, &minimum, &maximum)) return false;
    const SIZE_T more = bytes.size() + 2 * pageSize();
    return SetProcessWorkingSetSize(self, minimum + more, maximum + more) &&
           VirtualLock(start, bytes.size());
}

void unlockPages(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) VirtualUnlock(bytes.data(), bytes.size());
}

bool lockStack(std::size_t depth) noexcept {
    // Only committed pages can be locked, and the stack is committed as it
    // is touched: the wipe probes every page below this frame first.
    wipeStack(depth);
    auto* here = static_cast<std::uint8_t*>(__builtin_frame_address(0));
    // Up to the stack's base, main's frame and those of the runtime's start
    // above it.
    ULONG_PTR limit = 0, base = 0;
    GetCurrentThreadStackLimits(&limit, &base);
    return lockPages({here - depth, reinterpret_cast<std::uint8_t*>(base)});
}

std::size_t pageSize() noexcept {
    static const std::size_t size = [] {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        return static_cast<std::size_t>(system.dwPageSize);
    }();
    return size;
}

}  // namespace quenvale
