#pragma once

// Terminal modes for the readers, held for one read and always given back.

#include <termios.h>

namespace quenvale {

enum class TerminalMode {
    // Bytes arrive one at a time, without line editing, without echo, and
    // the interrupt key arrives as the byte 3 instead of as a signal.
    Raw,
    // Line editing as usual, but what is typed is not shown.
    NoEcho,
};

/*
 * Holds the terminal `fd` in `mode` for the guard's lifetime.
 *
 * The constructor saves the terminal's mode, changes only the flags that
 * `mode` needs, and then catches the signals that could otherwise leave the
 * terminal changed. Whether that worked is told by active(); when it did
 * not, the terminal is as it was and nothing is caught.
 *
 * The destructor puts the saved mode back and the previous signal actions.
 * While the guard is active:
 *  - SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGALRM put the saved mode back,
 *    discarding input not yet read (half a typed password must not reach
 *    the shell), and then take their default effect;
 *  - SIGTSTP, SIGTTIN and SIGTTOU put the saved mode back and stop the
 *    process; when it continues, the guard's mode is set again and the
 *    read goes on.
 * A signal that the process inherited as ignored stays ignored.
 *
 * Guards nest, on one terminal: an inner guard changes the mode in force
 * and gives it back when it ends, and only the outermost one saves and
 * restores the terminal's own mode, which is also what signals put back.
 * So a sequence of reads never passes through the mode in between.
 */
class TerminalGuard {
public:
    TerminalGuard(int fd, TerminalMode mode) noexcept;
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    bool active() const noexcept { return active_; }

    // The saved end-of-input character (usually Ctrl-D), or -1 if disabled.
    int endOfInputByte() const noexcept { return eofByte_; }

private:
    bool active_ = false;
    bool outermost_ = false;
    termios previous_{};  // the mode an inner guard gives back
    int eofByte_ = -1;
};

// Puts back the mode that the outermost guard saved; does nothing when there
// is none or it was put back already. Safe to call from a signal handler.
void restoreTerminal() noexcept;

}  // namespace quenvale
