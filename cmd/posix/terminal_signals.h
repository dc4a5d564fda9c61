#pragma once

// The signals that a terminal session catches, for cmd/posix/terminal.cpp.
//
// While they are caught, the handlers only note what came (as readpassphrase's
// do), and the signals are blocked but inside waitFor() and
// collectSignals(): the main flow looks at what was noted and then waits in
// one step, and acts on it itself (gives the terminal back, re-sends the
// signal, takes the terminal again). Faults (SIGSEGV and the like) cannot
// wait for the main flow: their handler calls the session's `restoreNow`
// and then takes the default action.

#include <poll.h>

namespace quenvale {

enum class Noted { Ending, Stop, Continue };

// Catches every signal whose default action ends or stops the process,
// unless it was inherited as ignored or blocked, and SIGCONT whatever was
// inherited. `restoreNow` must be async-signal-safe.
void catchSignals(void (*restoreNow)() noexcept) noexcept;

// Puts back the dispositions and the signal mask that were inherited.
// Signals that came and were not taken with takeNoted() are dropped.
void releaseSignals() noexcept;

// Whether `sig` was inherited as ignored or blocked; valid while caught.
bool inheritedInert(int sig) noexcept;

// Lets signals that came meanwhile reach their handlers.
void collectSignals() noexcept;

// The lowest-numbered signal of `kind` that was noted, now no longer noted;
// 0 when there is none.
int takeNoted(Noted kind) noexcept;

// Waits until `fd` has one of `events` (poll(2)), the caught signals let in
// meanwhile. Returns the events that came, or 0 when a signal came first.
short waitFor(int fd, short events) noexcept;

/*
 * Takes the default action of `sig`, a stop signal, sent to the process
 * (or, with `group`, to its process group, as the terminal stops a job):
 * true once the process was stopped and continued; false when it was not
 * stopped, as a group that no shell will bring to the front is not.
 */
bool stopWith(int sig, bool group) noexcept;

// After releaseSignals(): takes the default action of a signal that was
// noted, as if it came now.
void raiseNow(int sig) noexcept;

/*
 * Lets SIGTTOU in, where it is caught, for the change of the terminal's mode
 * made meanwhile (blocked, the kernel would let a process behind change it):
 * a process that was stopped and put behind after it looked is then stopped
 * by the kernel, as any job that changes the terminal from there, and the
 * change fails with EINTR, SIGTTOU noted. Async-signal-safe.
 */
class TerminalChange {
public:
    TerminalChange() noexcept;
    ~TerminalChange();
    TerminalChange(const TerminalChange&) = delete;
    TerminalChange& operator=(const TerminalChange&) = delete;

private:
    bool opened_ = false;
};

}  // namespace quenvale
