#include "terminal.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>

namespace quenvale {
namespace {

constexpr std::array<int, 5> fatalSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM};
constexpr std::array<int, 3> stopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t signalCount = fatalSignals.size() + stopSignals.size();

// Signal handlers can reach only static storage; this is the one piece of
// global state the program has, alive while a guard is.
struct HeldTerminal {
    volatile sig_atomic_t held = 0;  // our mode is in force
    int fd = -1;
    termios saved{};    // the terminal's own mode, saved by the outermost guard
    termios changed{};  // the mode of the innermost guard
    std::array<int, signalCount> signals{};
    std::array<struct sigaction, signalCount> previous{};
    std::array<bool, signalCount> caught{};
};
HeldTerminal terminal;

void putBack(int when) noexcept {
    if (terminal.held) {
        terminal.held = 0;
        tcsetattr(terminal.fd, when, &terminal.saved);
    }
}

void setDefault(int sig) noexcept {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

// Takes the default action of `sig` now; returns only if that does not end
// the process (a stop, followed by a continue).
void raiseDefault(int sig) noexcept {
    setDefault(sig);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void onFatalSignal(int sig) {
    const int savedErrno = errno;
    putBack(TCSAFLUSH);
    raiseDefault(sig);
    errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int)) noexcept;

void onStopSignal(int sig) {
    const int savedErrno = errno;
    const bool held = terminal.held != 0;
    if (held) {
        // Not putBack: the mode is ours again once the process continues.
        tcsetattr(terminal.fd, TCSANOW, &terminal.saved);
    }
    raiseDefault(sig);
    // Continued.
    installHandler(sig, onStopSignal);
    if (held && terminal.held) {
        tcsetattr(terminal.fd, TCSANOW, &terminal.changed);
    }
    errno = savedErrno;
}

void installHandler(int sig, void (*handler)(int)) noexcept {
    struct sigaction action = {};
    action.sa_handler = handler;
    // No SA_RESTART: the read is retried by its own loop. Every caught signal
    // is blocked while a handler runs, so a tcsetattr made in a handler
    // never raises SIGTTOU itself.
    sigemptyset(&action.sa_mask);
    for (int s : fatalSignals) sigaddset(&action.sa_mask, s);
    for (int s : stopSignals) sigaddset(&action.sa_mask, s);
    sigaction(sig, &action, nullptr);
}

void catchSignals() noexcept {
    std::size_t i = 0;
    auto catchOne = [&i](int sig, void (*handler)(int)) {
        terminal.signals[i] = sig;
        terminal.caught[i] = false;
        if (sigaction(sig, nullptr, &terminal.previous[i]) == 0 &&
            terminal.previous[i].sa_handler != SIG_IGN) {
            installHandler(sig, handler);
            terminal.caught[i] = true;
        }
        ++i;
    };
    for (int sig : fatalSignals) catchOne(sig, onFatalSignal);
    for (int sig : stopSignals) catchOne(sig, onStopSignal);
}

void releaseSignals() noexcept {
    for (std::size_t i = 0; i < signalCount; ++i) {
        if (terminal.caught[i]) {
            sigaction(terminal.signals[i], &terminal.previous[i], nullptr);
            terminal.caught[i] = false;
        }
    }
}

// In the background, the terminal's mode is that of whoever holds it (a
// shell editing its command line), and saving it would put the shell's mode
// back after the read. So a background job first stops, as the kernel stops
// one that changes the terminal, and saves the mode once it is continued in
// the foreground. When SIGTTOU is ignored or blocked the kernel lets a
// background job change the mode, and there is nothing to wait for; a job
// whose group is orphaned is never stopped, hence the bound.
void waitUntilForeground(int fd) noexcept {
    struct sigaction ttou;
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &ttou) != 0 || ttou.sa_handler == SIG_IGN ||
        sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU) == 1) {
        return;
    }
    for (int tries = 0; tries < 8; ++tries) {
        const pid_t foreground = tcgetpgrp(fd);
        if (foreground < 0 || foreground == getpgrp()) {
            return;
        }
        kill(0, SIGTTOU);
    }
}

termios withMode(termios t, TerminalMode mode) noexcept {
    if (mode == TerminalMode::Raw) {
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    }
    return t;
}

// Blocks every signal that a guard catches, for a change of the mode that
// a handler must not see half done.
class CaughtSignalsBlocked {
public:
    CaughtSignalsBlocked() noexcept {
        sigset_t all;
        sigemptyset(&all);
        for (int s : fatalSignals) sigaddset(&all, s);
        for (int s : stopSignals) sigaddset(&all, s);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~CaughtSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    CaughtSignalsBlocked(const CaughtSignalsBlocked&) = delete;
    CaughtSignalsBlocked& operator=(const CaughtSignalsBlocked&) = delete;

private:
    sigset_t old_;
};

}  // namespace

TerminalGuard::TerminalGuard(int fd, TerminalMode mode) noexcept {
    if (terminal.held) {
        // Nested: the handlers are in place and we hold the terminal.
        if (fd != terminal.fd) {
            return;
        }
        CaughtSignalsBlocked blocked;
        const termios changed = withMode(terminal.changed, mode);
        if (tcsetattr(fd, TCSANOW, &changed) == 0) {
            previous_ = terminal.changed;
            terminal.changed = changed;
            active_ = true;
            eofByte_ = terminal.saved.c_cc[VEOF] == _POSIX_VDISABLE ? -1 : terminal.saved.c_cc[VEOF];
        }
        return;
    }

    waitUntilForeground(fd);
    termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        return;
    }
    const termios changed = withMode(saved, mode);

    // A fatal signal arriving between the switch and the handlers waits
    // until the handlers are in place. The stop signals are left alone, so
    // that a program in the background is stopped by SIGTTOU as usual.
    sigset_t fatal, old;
    sigemptyset(&fatal);
    for (int s : fatalSignals) sigaddset(&fatal, s);
    sigprocmask(SIG_BLOCK, &fatal, &old);

    // TCSANOW: bytes typed ahead of the prompt must be kept.
    if (tcsetattr(fd, TCSANOW, &changed) == 0) {
        terminal.fd = fd;
        terminal.saved = saved;
        terminal.changed = changed;
        terminal.held = 1;
        catchSignals();
        active_ = true;
        outermost_ = true;
        eofByte_ = saved.c_cc[VEOF] == _POSIX_VDISABLE ? -1 : saved.c_cc[VEOF];
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

TerminalGuard::~TerminalGuard() {
    if (!active_) {
        return;
    }
    if (outermost_) {
        // The mode first: a signal in between finds nothing left to do.
        restoreTerminal();
        releaseSignals();
        return;
    }
    CaughtSignalsBlocked blocked;
    terminal.changed = previous_;
    if (terminal.held) {
        tcsetattr(terminal.fd, TCSANOW, &previous_);
    }
}

void restoreTerminal() noexcept { putBack(TCSANOW); }

}  // namespace quenvale
