#include "memory_lock.h"

#include <cerrno>
#include <cstring>

#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quenvale {

// mlock, not mlock2's lock on fault: the pages are used at once anyway, and
// valgrind, under which the tests run the program, does not know mlock2.
bool lockPages(std::span<std::uint8_t> bytes) noexcept {
    return bytes.empty() || mlock(bytes.data(), bytes.size()) == 0;
}

void unlockPages(std::span<std::uint8_t> bytes) noexcept {
    if (!bytes.empty()) munlock(bytes.data(), bytes.size());
}

bool lockStack(std::size_t depth) noexcept {
    // Up to the program's file name, the last string at the stack's top, so
    // that the locked part holds the start that the system names [stack]
    // (the arguments, the environment and main's own frame among it).
    // Locking the whole process (mlockall) would lock every page that it
    // ever touches, at a cost that is most of a run's on some machines, for
    // pages that hold no secret.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t start = here - depth;
    std::uintptr_t end = here + 1;
    if (const auto name = getauxval(AT_EXECFN); name > here) {
        end = name + std::strlen(reinterpret_cast<const char*>(name)) + 1;
    }
    const auto* from = reinterpret_cast<const void*>(start);
    if (mlock(from, end - start) == 0) return true;
    if (errno != ENOMEM) return false;
    // The limit, or a stack whose mapping does not reach that far down yet
    // (under valgrind; the kernel maps 128 KiB at the start): touching the
    // pages grows it. The lock populates them without a write otherwise,
    // so that no frame of the touch lies below the locked pages.
    wipeStack(depth);
    return mlock(from, end - start) == 0;
}

std::size_t pageSize() noexcept {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace quenvale
