/*
 * Stops the process's memory from reaching a core file, through its dumpable flag and a zero core
 * size limit.
 */
#include "dump_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quenvale {

void forbidMemoryDumps() noexcept {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Soft and hard limits both zero, so an unprivileged process cannot raise them again.
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace quenvale
