#include "dump_guard.h"

#include "windows_api.h"

namespace quenvale {

void forbidMemoryDumps() noexcept {
    // No crash dialog and no Windows Error Reporting, whose reports can
    // carry the process's memory.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace quenvale
