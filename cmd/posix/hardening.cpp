#include "hardening.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <string.h>  // explicit_bzero
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include "quenvale/secret.h"

namespace quenvale {
void forbidMemoryDumps() noexcept {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

namespace {

[[gnu::noinline]] void wipeStackDeep() noexcept {
    std::array<std::uint8_t, 2 * stackWipeSize> area;
    wipe(area);
    asm volatile("" : : "r"(area.data()) : "memory");
}

}  // namespace

void lockMemory() noexcept {
    // The stack that the dialogue and the derivation use, from twice what
    // wipeStack() clears below this frame up to the program's file name,
    // the last string at the stack's top, so that the locked part holds the
    // start that the system names [stack]; 8 pages more than the run touches
    // at the least. The heap's secrets lock their own pages (Secret).
    // Locking the whole process
    // (mlockall) would lock every page that it ever touches, at a cost that
    // is most of a run's on some machines, for pages that hold no secret.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t start = here - 2 * stackWipeSize;
    std::uintptr_t end = here + 1;
    if (const auto name = getauxval(AT_EXECFN); name > here) {
        end = name + std::strlen(reinterpret_cast<const char*>(name)) + 1;
    }
    if (mlock(reinterpret_cast<const void*>(start), end - start) != 0 && errno == ENOMEM) {
        // The stack's mapping did not reach that far down yet: grow it by
        // touching the area (wipeStack() twice as deep), then lock.
        wipeStackDeep();
        mlock(reinterpret_cast<const void*>(start), end - start);
    }
}

void bindLibraryCalls() {
    // What a Secret does with its storage: take it, grow it, give it back.
    Secret first;
    first.push_back(0);
    first.reserve(64);
}

void scrubArguments(std::span<char*> arguments) noexcept {
    for (char* arg : arguments) {
        explicit_bzero(arg, strlen(arg));
    }
}

}  // namespace quenvale
