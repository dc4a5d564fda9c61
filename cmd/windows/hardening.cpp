#include "hardening.h"

#include <cstring>

#include "windows_api.h"

namespace quenvale {

void forbidMemoryDumps() noexcept {
    // No crash dialog and no Windows Error Reporting, whose reports can
    // carry the process's memory.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void lockMemory() noexcept {
    // Windows has no lock of a whole process's memory, only of chosen pages
    // within a small working-set quota; the run goes on without it.
}

void scrubArguments(std::span<char*> arguments) noexcept {
    for (char* arg : arguments) {
        SecureZeroMemory(arg, std::strlen(arg));
    }
}

}  // namespace quenvale
