#pragma once

// How a terminal session reaches its terminal and standard output, and
// whether the terminal may be read at all.

namespace quenvale {

struct TerminalAccess {
    int input = -1;          // the terminal
    bool ownInput = false;   // a description of our own, non-blocking
    int screen = -1;         // standard output, non-blocking; -1: not reachable so
};

/*
 * Opens descriptions of our own of the terminal `terminal` and of standard
 * output, non-blocking, so that no read or write waits but in ppoll while
 * the flags of the shared ones (O_NONBLOCK among them) stay as they are.
 * Where the terminal's cannot be opened (no /proc, a terminal of another
 * user), `terminal` itself; standard output only when it is a terminal or
 * a pipe (a regular file never makes a write wait, and opened anew it
 * would be written from its start).
 */
TerminalAccess openAccess(int terminal) noexcept;

void closeAccess(TerminalAccess& access) noexcept;

/*
 * Whether another session holds the terminal `fd`, whose shell then reads
 * it too. Learnt without reading: a session leader without a controlling
 * terminal may take one that no session holds as its own (TIOCSCTTY
 * without stealing, which it then does), and is refused exactly when
 * another session holds it. A process that leads no session cannot tell,
 * and has no job control there.
 */
bool heldByAnotherSession(int fd) noexcept;

// Whether `fd` is the process's controlling terminal: the only one whose
// foreground it may ask (TIOCGSID would say more, but emulators such as
// qemu-user get it wrong).
bool isControllingTerminal(int fd) noexcept;

}  // namespace quenvale
