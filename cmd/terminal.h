#pragma once

// The terminal, lent to the program for one read at a time and always given
// back: its mode, the signals that could leave it changed, and what the
// screen shows of the read in progress.

#include <cstdint>
#include <string_view>

#include "quenvale/secret.h"

namespace quenvale {

// Names a terminal (a console on Windows); each platform defines it in its
// own terminal_handle.h.
struct TerminalHandle;

enum class TerminalMode {
    // Bytes arrive one at a time, without line editing and without echo.
    // Signals stay on, but the interrupt key arrives as the byte 3.
    Raw,
    // Nothing shown of what is typed. Where the platform can (POSIX), the
    // typed bytes also leave the terminal as they are typed, without its line
    // editing, so that none wait in the terminal's line for whoever reads it
    // next; the reader then edits the line itself (readerEdits()).
    NoEcho,
    // Line editing as the user set it; only a terminal that is not in a line
    // mode (no canonical input, or a CR that is not read as a line end) gets
    // canonical input, CR read as NL and echo for the read.
    Line,
};

// The editing keys of the terminal's own mode, as bytes; -1 where disabled.
struct LineKeys {
    int endOfInput = -1;
    int interrupt = -1;
    int erase = -1;
    int kill = -1;
    bool utf8 = false;  // erase takes a whole UTF-8 character
};

/*
 * Holds the terminal `terminal` in `mode` for the guard's lifetime.
 *
 * The constructor waits, for as long as it takes, until the process is in
 * the foreground, saves the mode, changes only what `mode` needs (nothing
 * at all when that is already in force), and catches the signals that could
 * leave the terminal changed. For Raw and NoEcho, input typed before the
 * guard was taken is thrown away, so that nothing typed before the prompt
 * (and shown in clear by the terminal) becomes part of a secret; Line keeps
 * it.
 * active() tells whether that worked; when it did not, the terminal is as it
 * was and nothing is caught. The destructor puts the saved mode back and the
 * previous signal actions.
 *
 * While a guard is active:
 *  - every catchable signal whose default action ends the process puts the
 *    saved mode back, discarding input not yet read (half a typed password
 *    must never reach the shell), ends the prompt's line if it is open, and
 *    then takes its default effect;
 *  - SIGTSTP, SIGTTIN and SIGTTOU do the same and stop the process. Once it
 *    is continued in the foreground (SIGCONT is caught too, so this holds
 *    after a stop that cannot be caught), the next read takes the guard's
 *    mode again, throwing away what was typed meanwhile, and shows the
 *    prompt once more (see terminalShows); in the background the terminal is
 *    left alone until the process is in front. The mode in force at that
 *    continue, unless it is still the guard's own, is the one given back at
 *    the end: the person may have changed it while the process was stopped.
 * Nothing is ever changed while the process is in the background, and a
 * signal that the process inherited as ignored stays ignored.
 *
 * Guards nest, on one terminal: an inner guard changes the mode in force and
 * gives it back when it ends; only the outermost saves and restores the
 * terminal's own mode, which is also what signals put back.
 */
class TerminalGuard {
public:
    TerminalGuard(const TerminalHandle& terminal, TerminalMode mode) noexcept;
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    bool active() const noexcept { return active_; }

    // The end-of-input key as a byte (usually Ctrl-D on POSIX, from the
    // saved mode; Ctrl-Z on Windows), or -1 if disabled.
    int endOfInputByte() const noexcept { return eofByte_; }

    // The keys of the saved mode (on POSIX; none elsewhere), and whether the
    // reader edits the line itself with them (NoEcho on POSIX).
    const LineKeys& keys() const noexcept { return keys_; }
    bool readerEdits() const noexcept { return readerEdits_; }

    // When the guard ends, input typed but not yet read is thrown away too
    // (where the platform can, and only from the foreground): what is left
    // of a paste must not run as commands in the shell.
    void discardUnreadWhenDone() noexcept { discardUnread_ = true; }

private:
    bool active_ = false;
    bool outermost_ = false;
    int level_ = 0;  // the nesting depth: which saved mode this guard gives back
    int eofByte_ = -1;
    LineKeys keys_;
    bool readerEdits_ = false;
    bool discardUnread_ = false;
};

// The read in progress has put `prompt` on the screen (and, for a masked
// read, shows one "*" per byte of `masked`): its line is open. After a stop
// the line is shown again. Does nothing when no guard is active.
void terminalShows(std::string_view prompt, const Secret* masked = nullptr) noexcept;

// The line of the read in progress has been ended on the screen.
void terminalLineClosed() noexcept;

// Called before each read of the terminal: after a stop and a continue in
// the foreground, takes the guard's mode again and shows the prompt anew,
// at the start of its line.
void resumeTerminal() noexcept;

// How often a signal has discarded input that was typed but not yet read.
// A reader that sees this change starts its line again.
std::uint32_t terminalDiscards() noexcept;

// Puts back the mode that the outermost guard saved, keeping input typed
// ahead for the next read; does nothing when there is none or it was put
// back already, and never changes the mode from the background.
void restoreTerminal() noexcept;

}  // namespace quenvale
