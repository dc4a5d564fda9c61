#include "hardening.h"

#include <string.h>  // explicit_bzero
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace quenvale {
void forbidMemoryDumps() noexcept {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void lockMemory() noexcept {
    // On fault: pages are locked as they are touched, so the lock costs no
    // faulting-in of what the run never uses.
    mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT);
}

void scrubArguments(std::span<char*> arguments) noexcept {
    for (char* arg : arguments) {
        explicit_bzero(arg, strlen(arg));
    }
}

}  // namespace quenvale
