#include "hardening.h"

#include <cstdint>
#include <cstring>

#include "quenvale/secret.h"
#include "windows_api.h"

namespace quenvale {

void forbidMemoryDumps() noexcept {
    // No crash dialog and no Windows Error Reporting, whose reports can
    // carry the process's memory.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

namespace {

template <typename Char>
void scrubAfterName(Char* line) noexcept {
    if (line == nullptr) return;
    std::size_t at = 0;
    if (line[0] == Char('"')) {
        for (at = 1; line[at] != 0 && line[at] != Char('"'); ++at) {
        }
        if (line[at] != 0) ++at;
    } else {
        while (line[at] != 0 && line[at] != Char(' ') && line[at] != Char('\t')) ++at;
    }
    std::size_t end = at;
    while (line[end] != 0) ++end;
    SecureZeroMemory(line + at, (end - at) * sizeof(Char));
}

}  // namespace

void scrubCommandLine(wchar_t* line) noexcept { scrubAfterName(line); }
void scrubCommandLine(char* line) noexcept { scrubAfterName(line); }

void lockMemory() noexcept {
    // The stack below this frame, as deep as the dialogue and the
    // derivation go (wipeStack() commits those pages first: only committed
    // pages can be locked), up to a page above. The heap's secrets lock
    // their own pages (Secret).
    wipeStack();
    std::uint8_t* here = static_cast<std::uint8_t*>(__builtin_frame_address(0));
    lockPages({here - stackWipeSize, stackWipeSize + 4096});
}

void bindLibraryCalls() {
    // Linked statically: nothing is bound late.
}

void scrubArguments(std::span<char*> arguments) noexcept {
    for (char* arg : arguments) {
        SecureZeroMemory(arg, std::strlen(arg));
    }
}

}  // namespace quenvale
