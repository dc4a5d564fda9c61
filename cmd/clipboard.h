#pragma once

// The system's clipboard, one form per platform (cmd/posix/clipboard.cpp
// and the files it names, cmd/windows/clipboard.cpp).

#include <string>

#include "output.h"
#include "quenvale/secret.h"

namespace quenvale {

enum class CopyOutcome {
    Copied,      // on the system's clipboard; cleared as asked
    ByTerminal,  // sent in the terminal's clipboard escape (OSC 52) on `out`,
                 // standard output being a terminal, after a tool that failed
                 // (see `reason`) or when there was none
    NoClipboard, // none found: nothing was copied
    Failed,      // a clipboard was found but did not take it: see `reason`
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::NoClipboard;
    std::string reason;  // why a clipboard failed: one line, in English, never the password
};

// Puts `password` on the clipboard and, when `clearSeconds` is not 0,
// leaves a detached process that clears it after that many seconds if it
// still holds the password. The pending clear of an earlier copy to the
// same clipboard clears first if it still holds its text, and ends. Where
// the clipboard cannot be had (on Linux: no display, no tool, or a tool
// that fails) and standard output is a terminal, the terminal's escape
// takes it instead. Returns soon: every wait, on a tool or on an earlier
// clear, is bounded by a few seconds. The password is taken as its bytes
// (UTF-8). `out` is standard output, used only for the terminal's escape.
CopyResult copyToClipboard(Secret& password, unsigned clearSeconds, ByteSink& out);

// On Windows, true in the detached copy of the program that a copy started
// to clear the clipboard, after it has done so: main then returns at once.
// False everywhere else, having done nothing.
bool servePendingClear();

}  // namespace quenvale
