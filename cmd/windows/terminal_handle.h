#pragma once

namespace quenvale {

// A console input buffer: its HANDLE, kept as a plain pointer so that this
// header needs no <windows.h>.
struct TerminalHandle {
    void* console;
};

}  // namespace quenvale
