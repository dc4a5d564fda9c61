#include "terminal.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "terminal_handle.h"
#include "write_all.h"

namespace quenvale {
namespace {

// Every signal whose default action ends the process, crashes included;
// the real-time signals are added at run time.
constexpr std::array endingSignals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr std::array stopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// Signal handlers can reach only static storage; this is the one piece of
// global state the program has, in use while a guard is active.
struct HeldTerminal {
    // Touched by the handlers.
    volatile sig_atomic_t active = 0;    // a guard is active: a read is in progress
    volatile sig_atomic_t held = 0;      // the guards' mode is in force
    volatile sig_atomic_t lineOpen = 0;  // the prompt's line is open on the screen
    volatile sig_atomic_t resume = 0;    // continued after a stop
    volatile sig_atomic_t discards = 0;
    int fd = -1;
    termios saved{};    // the terminal's own mode, saved by the outermost guard
    termios changed{};  // the mode of the innermost guard
    // What each inner guard gives back, by nesting depth (the dialogue
    // nests two at most).
    std::array<termios, 8> givenBack{};
    int depth = 0;
    std::array<struct sigaction, NSIG> previous{};
    std::array<bool, NSIG> caught{};
    // The main flow's alone: what to show again after a stop.
    std::string_view prompt;
    const Secret* masked = nullptr;
    bool promptShown = false;
};
HeldTerminal terminal;

bool sameMode(const termios& a, const termios& b) noexcept {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A terminal that is not our controlling terminal has no job control: it is
// always ours to change.
bool inForeground() noexcept {
    const pid_t foreground = tcgetpgrp(terminal.fd);
    return foreground < 0 || foreground == getpgrp();
}

// The read lets go of the terminal, for now or for good: the saved mode back
// and the unread input gone (TCSAFLUSH, also when the mode was never
// changed), and the prompt's line ended. Only from the foreground.
void letGo() noexcept {
    if (!terminal.active || !inForeground()) {
        return;
    }
    tcsetattr(terminal.fd, TCSAFLUSH, &terminal.saved);
    terminal.held = 0;
    terminal.discards = terminal.discards + 1;
    if (terminal.lineOpen) {
        terminal.lineOpen = 0;
        writeAll(STDOUT_FILENO, "\n", 1);
    }
}

void installHandler(int sig, void (*handler)(int)) noexcept {
    struct sigaction action = {};
    action.sa_handler = handler;
    // No SA_RESTART: reads are retried by their own loops, which look at the
    // terminal again first. Nothing else interrupts a handler.
    sigfillset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Takes the default action of `sig` now; returns only if that does not end
// the process (a stop, followed by a continue).
void raiseDefault(int sig) noexcept {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
}

void onEndingSignal(int sig) {
    const int savedErrno = errno;
    letGo();
    raiseDefault(sig);
    errno = savedErrno;
}

void onStopSignal(int sig) {
    const int savedErrno = errno;
    letGo();
    raiseDefault(sig);
    // Continued, in the foreground or not: the next read sees to it.
    installHandler(sig, onStopSignal);
    terminal.resume = 1;
    errno = savedErrno;
}

template <typename F>
void forEachCaughtSignal(F f) noexcept {
    for (int sig : endingSignals) f(sig, onEndingSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig, onEndingSignal);
    for (int sig : stopSignals) f(sig, onStopSignal);
}

void catchSignals() noexcept {
    forEachCaughtSignal([](int sig, void (*handler)(int)) {
        auto& previous = terminal.previous[static_cast<std::size_t>(sig)];
        bool& caught = terminal.caught[static_cast<std::size_t>(sig)];
        caught = sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN;
        if (caught) installHandler(sig, handler);
    });
}

void releaseSignals() noexcept {
    forEachCaughtSignal([](int sig, void (*)(int)) {
        bool& caught = terminal.caught[static_cast<std::size_t>(sig)];
        if (caught) sigaction(sig, &terminal.previous[static_cast<std::size_t>(sig)], nullptr);
        caught = false;
    });
}

// Blocks the caught signals but SIGTTOU, so that no handler sees the state
// half changed, while the kernel can still stop a background process that
// tries to change the mode (with SIGTTOU blocked it would let it).
class HandlersHeld {
public:
    HandlersHeld() noexcept {
        sigset_t set;
        sigemptyset(&set);
        forEachCaughtSignal([&set](int sig, void (*)(int)) { sigaddset(&set, sig); });
        sigdelset(&set, SIGTTOU);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~HandlersHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

private:
    sigset_t old_;
};

// Sets the mode from the main flow. In the background, SIGTTOU stops the
// process until it is in front again, and the change is then made; when
// SIGTTOU is not ours to catch, a background process leaves the mode alone.
bool setMode(const termios& mode) noexcept {
    for (;;) {
        if (!terminal.caught[SIGTTOU] && !inForeground()) return false;
        if (tcsetattr(terminal.fd, TCSANOW, &mode) == 0) return true;
        if (errno != EINTR) return false;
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

bool isLineMode(const termios& t) noexcept {
    return (t.c_lflag & ICANON) != 0 && (t.c_iflag & ICRNL) != 0 && (t.c_iflag & IGNCR) == 0;
}

termios withLineMode(termios t) noexcept {
    if (!isLineMode(t)) {
        t.c_lflag |= ICANON;
        t.c_iflag |= ICRNL;
        t.c_iflag &= static_cast<tcflag_t>(~IGNCR);
        t.c_lflag |= ECHO;
    }
    return t;
}

termios withMode(termios t, TerminalMode mode) noexcept {
    switch (mode) {
        case TerminalMode::Raw:
            t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
            t.c_cc[VINTR] = _POSIX_VDISABLE;
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            break;
        case TerminalMode::NoEcho:
            t = withLineMode(t);
            t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
            break;
        case TerminalMode::Line:
            t = withLineMode(t);
            break;
    }
    return t;
}

int endOfInputOf(const termios& t) noexcept {
    return t.c_cc[VEOF] == _POSIX_VDISABLE ? -1 : t.c_cc[VEOF];
}

}  // namespace

TerminalGuard::TerminalGuard(const TerminalHandle& handle, TerminalMode mode) noexcept {
    const int fd = handle.fd;
    if (terminal.active) {
        // Nested: the handlers are in place and the terminal is ours.
        if (fd != terminal.fd || terminal.depth == static_cast<int>(terminal.givenBack.size())) {
            return;
        }
        HandlersHeld blocked;
        const termios changed = withMode(terminal.changed, mode);
        // Not held: stopped and continued behind; the next read in front
        // sets the new mode.
        if (terminal.held && !sameMode(changed, terminal.changed) && !setMode(changed)) {
            return;
        }
        level_ = terminal.depth++;
        terminal.givenBack[static_cast<std::size_t>(level_)] = terminal.changed;
        terminal.changed = changed;
        active_ = true;
        eofByte_ = endOfInputOf(terminal.saved);
        return;
    }

    waitUntilForeground(fd);
    termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        return;
    }
    HandlersHeld blocked;
    terminal.fd = fd;
    terminal.saved = saved;
    terminal.changed = withMode(saved, mode);
    terminal.held = 0;
    terminal.resume = 0;
    terminal.lineOpen = 0;
    terminal.promptShown = false;
    terminal.depth = 0;
    terminal.active = 1;
    catchSignals();
    // TCSANOW: bytes typed ahead of the prompt must be kept. A terminal
    // already in the mode is not switched at all.
    if (!sameMode(terminal.changed, saved) && !setMode(terminal.changed)) {
        terminal.active = 0;
        releaseSignals();
        return;
    }
    terminal.held = 1;
    active_ = true;
    outermost_ = true;
    eofByte_ = endOfInputOf(saved);
}

TerminalGuard::~TerminalGuard() {
    if (!active_) {
        return;
    }
    HandlersHeld blocked;
    if (outermost_) {
        // The mode first: a signal in between finds nothing left to do.
        restoreTerminal();
        terminal.active = 0;
        terminal.lineOpen = 0;
        terminal.resume = 0;
        terminal.promptShown = false;
        terminal.masked = nullptr;
        releaseSignals();
        return;
    }
    // Guards end in the reverse order of their start.
    const termios& previous = terminal.givenBack[static_cast<std::size_t>(level_)];
    terminal.depth = level_;
    if (terminal.held && !sameMode(previous, terminal.changed)) {
        setMode(previous);
    }
    terminal.changed = previous;
}

void terminalShows(std::string_view prompt, const Secret* masked) noexcept {
    if (!terminal.active) return;
    terminal.prompt = prompt;
    terminal.masked = masked;
    terminal.promptShown = true;
    terminal.lineOpen = 1;
}

void terminalLineClosed() noexcept {
    if (!terminal.active) return;
    terminal.lineOpen = 0;
    terminal.promptShown = false;
    terminal.masked = nullptr;
}

void resumeTerminal() noexcept {
    if (!terminal.active || !terminal.resume || !inForeground()) {
        // Behind, the read itself stops the process until it is in front.
        return;
    }
    {
        HandlersHeld blocked;
        terminal.resume = 0;
        if (!terminal.held) {
            if (!sameMode(terminal.changed, terminal.saved) && !setMode(terminal.changed)) {
                return;
            }
            terminal.held = 1;
        }
    }
    if (terminal.promptShown) {
        // What was asked, shown again below whatever the shell printed.
        writeAll(STDOUT_FILENO, "\n", 1);
        writeAll(STDOUT_FILENO, terminal.prompt.data(), terminal.prompt.size());
        if (terminal.masked != nullptr) {
            for (std::size_t i = 0; i < terminal.masked->size(); ++i) writeAll(STDOUT_FILENO, "*", 1);
        }
        terminal.lineOpen = 1;
    }
}

std::uint32_t terminalDiscards() noexcept { return static_cast<std::uint32_t>(terminal.discards); }

void restoreTerminal() noexcept {
    if (terminal.active && terminal.held) {
        if (sameMode(terminal.changed, terminal.saved) || setMode(terminal.saved)) {
            terminal.held = 0;
        }
    }
}

}  // namespace quenvale
