#pragma once

// The mode each read needs, made from the terminal's own mode. No system
// call here: the session (terminal.cpp) sets what these give.

#include <termios.h>

#include "line_editor.h"
#include "terminal.h"

namespace quenvale {

// Which of the signals that the terminal's keys send would do nothing here:
// inherited as ignored or as blocked.
struct InertSignals {
    bool interrupt = false;  // SIGINT
    bool quit = false;       // SIGQUIT
    bool suspend = false;    // SIGTSTP
};

/*
 * The mode for a read in `mode`, from the terminal's own mode `own`:
 *  - Line: `own` itself where it edits lines and ends them at Enter
 *    (canonical, CR read as NL, CR not ignored, no external editing);
 *    otherwise `own` with those set, and echo on.
 *  - NoEcho: the input of Line, handed over byte by byte as it is typed,
 *    without echo, for the reader's own editing (see lineKeysOf); the keys
 *    of `inert` signals arrive as bytes, which that editing takes as the
 *    terminal would.
 *  - Raw: `own` with bytes handed over as they come, no echo, the interrupt
 *    key as a byte (VINTR disabled, signals otherwise on), and CR not
 *    ignored, so that Enter arrives.
 * Raw and NoEcho keep VMIN 1: a shell that finds the terminal so after a
 * stop that nobody could catch must not read an end of input from it.
 */
termios readMode(const termios& own, TerminalMode mode, const InertSignals& inert) noexcept;

// The keys with which a NoEcho read edits its line: those of the terminal's
// canonical line in readMode(own, Line), `inert` signals' keys among them.
// Its interrupt key is that of `own`, where it sends a signal.
LineKeys lineKeysOf(const termios& own, const InertSignals& inert) noexcept;

bool sameMode(const termios& a, const termios& b) noexcept;

}  // namespace quenvale
