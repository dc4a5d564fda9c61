#include "terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "terminal_handle.h"
#include "terminal_read.h"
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
    volatile sig_atomic_t active = 0;     // a guard is active: a read is in progress
    volatile sig_atomic_t held = 0;       // the guards' mode is in force
    volatile sig_atomic_t lineOpen = 0;   // the prompt's line is open on the screen
    volatile sig_atomic_t resume = 0;     // continued after a stop
    volatile sig_atomic_t continued = 0;  // a SIGCONT came: the process had been stopped
    volatile sig_atomic_t discards = 0;
    int fd = -1;
    termios saved{};    // the mode to give back: the terminal's own
    termios changed{};  // the mode of the innermost guard
    // The mode of each guard, by nesting depth (the dialogue nests two
    // deep); each guard's terminal mode follows from the saved one.
    std::array<TerminalMode, 8> modes{};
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

// Also after a stop that no handler saw (SIGSTOP, a debugger, a freezer):
// the terminal may have been changed meanwhile, and the next read takes its
// mode again.
void onContinue(int) {
    terminal.resume = 1;
    terminal.continued = 1;
}

template <typename F>
void forEachCaughtSignal(F f) noexcept {
    for (int sig : endingSignals) f(sig, onEndingSignal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig, onEndingSignal);
    for (int sig : stopSignals) f(sig, onStopSignal);
    f(SIGCONT, onContinue);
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

sigset_t caughtSet() noexcept {
    sigset_t set;
    sigemptyset(&set);
    forEachCaughtSignal([&set](int sig, void (*)(int)) { sigaddset(&set, sig); });
    return set;
}

// Blocks the caught signals but SIGTTOU, so that no handler sees the state
// half changed, while the kernel can still stop a background process that
// tries to change the mode (with SIGTTOU blocked it would let it).
class HandlersHeld {
public:
    HandlersHeld() noexcept {
        sigset_t set = caughtSet();
        sigdelset(&set, SIGTTOU);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~HandlersHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

private:
    sigset_t old_;
};

// Changes the terminal from the main flow (`change` is a tcsetattr or a
// tcflush). In the background, SIGTTOU stops the process until it is in
// front again, and the change is then made; when SIGTTOU is not ours to
// catch, a background process leaves the terminal alone.
template <typename F>
bool changeTerminal(F change) noexcept {
    for (;;) {
        if (!terminal.caught[SIGTTOU] && !inForeground()) return false;
        if (change() == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool setMode(const termios& mode, int when = TCSANOW) noexcept {
    return changeTerminal([&] { return tcsetattr(terminal.fd, when, &mode); });
}

// Puts `to` in force where `from` is; with `flush`, input typed before is
// thrown away, also when the mode needs no change.
bool takeMode(const termios& from, const termios& to, bool flush) noexcept {
    if (!sameMode(from, to)) {
        return setMode(to, flush ? TCSAFLUSH : TCSANOW);
    }
    if (flush) {
        changeTerminal([] { return tcflush(terminal.fd, TCIFLUSH); });
    }
    return true;
}

void onContinueWhileWaiting(int) { terminal.continued = 1; }

// In the background, the terminal's mode is that of whoever holds it (a
// shell editing its command line), and saving it would put the shell's mode
// back after the read. So a background job first stops, as the kernel stops
// one that changes the terminal, and saves the mode once it is continued in
// the foreground, however often it is continued behind first. When SIGTTOU
// is ignored or blocked the kernel lets a background job change the mode,
// and there is nothing to wait for; nor when the job was not stopped at all
// (no SIGCONT came), as in a group that is orphaned: no shell will ever
// bring it to the front.
void waitUntilForeground(int fd) noexcept {
    struct sigaction ttou;
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &ttou) != 0 || ttou.sa_handler == SIG_IGN ||
        sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0 || sigismember(&blocked, SIGTTOU) == 1) {
        return;
    }
    auto inFront = [fd] {
        const pid_t foreground = tcgetpgrp(fd);
        return foreground < 0 || foreground == getpgrp();
    };
    if (inFront()) {
        return;
    }
    struct sigaction onCont = {};
    struct sigaction previousCont;
    onCont.sa_handler = onContinueWhileWaiting;
    sigemptyset(&onCont.sa_mask);
    if (sigaction(SIGCONT, &onCont, &previousCont) != 0) {
        return;
    }
    sigset_t cont, old;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &cont, &old);
    while (!inFront()) {
        terminal.continued = 0;
        kill(0, SIGTTOU);
        if (!terminal.continued) break;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGCONT, &previousCont, nullptr);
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

// Raw and NoEcho hand over each byte as it comes. VMIN stays 1: a shell
// that finds the terminal so after a stop that nobody could catch (dash
// does not set a mode of its own) must not read an end of input from it.
termios withMode(termios t, TerminalMode mode) noexcept {
    switch (mode) {
        case TerminalMode::Raw:
            t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
            t.c_cc[VINTR] = _POSIX_VDISABLE;
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            break;
        case TerminalMode::NoEcho:
            // Not canonical: typed bytes must not wait in the terminal's line,
            // where an uncatchable stop would hand them to the shell. Signals
            // and their keys stay as they are; a CR must still arrive.
            t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
            t.c_iflag &= static_cast<tcflag_t>(~IGNCR);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            break;
        case TerminalMode::Line:
            t = withLineMode(t);
            break;
    }
    return t;
}

// The mode of the guard at nesting depth `level`, from the saved mode.
termios modeAt(int level) noexcept {
    termios t = terminal.saved;
    for (int i = 0; i <= level; ++i) t = withMode(t, terminal.modes[static_cast<std::size_t>(i)]);
    return t;
}

int keyOf(const termios& t, int index) noexcept {
    return t.c_cc[index] == _POSIX_VDISABLE ? -1 : t.c_cc[index];
}

int endOfInputOf(const termios& t) noexcept { return keyOf(t, VEOF); }

LineKeys keysOf(const termios& t) noexcept {
    LineKeys keys;
    keys.endOfInput = keyOf(t, VEOF);
    keys.interrupt = (t.c_lflag & ISIG) != 0 ? keyOf(t, VINTR) : -1;
    keys.erase = keyOf(t, VERASE);
    keys.kill = keyOf(t, VKILL);
    keys.utf8 = (t.c_iflag & IUTF8) != 0;
    return keys;
}

// Throws away what was typed and not read, from the foreground only.
void discardUnread() noexcept {
    if (inForeground()) tcflush(terminal.fd, TCIFLUSH);
}

}  // namespace

TerminalGuard::TerminalGuard(const TerminalHandle& handle, TerminalMode mode) noexcept {
    const int fd = handle.fd;
    // What was typed before a secret's prompt was shown in clear, or was
    // meant for someone else: it goes. A line read keeps it (a paste).
    const bool flush = mode != TerminalMode::Line;
    if (terminal.active) {
        // Nested: the handlers are in place and the terminal is ours.
        if (fd != terminal.fd || terminal.depth == static_cast<int>(terminal.modes.size())) {
            return;
        }
        HandlersHeld blocked;
        const termios changed = withMode(terminal.changed, mode);
        // Not held: stopped and continued behind; the next read in front
        // sets the new mode.
        if (terminal.held && !takeMode(terminal.changed, changed, flush)) {
            return;
        }
        level_ = terminal.depth++;
        terminal.modes[static_cast<std::size_t>(level_)] = mode;
        terminal.changed = changed;
        active_ = true;
        eofByte_ = endOfInputOf(terminal.saved);
        keys_ = keysOf(terminal.saved);
        readerEdits_ = mode == TerminalMode::NoEcho;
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
    terminal.modes[0] = mode;
    terminal.depth = 1;
    terminal.changed = withMode(saved, mode);
    terminal.held = 0;
    terminal.resume = 0;
    terminal.lineOpen = 0;
    terminal.promptShown = false;
    terminal.active = 1;
    catchSignals();
    if (!takeMode(saved, terminal.changed, flush)) {
        terminal.active = 0;
        releaseSignals();
        return;
    }
    terminal.held = 1;
    active_ = true;
    outermost_ = true;
    eofByte_ = endOfInputOf(saved);
    keys_ = keysOf(saved);
    readerEdits_ = mode == TerminalMode::NoEcho;
}

TerminalGuard::~TerminalGuard() {
    if (!active_) {
        return;
    }
    HandlersHeld blocked;
    if (outermost_) {
        // The mode first: a signal in between finds nothing left to do.
        restoreTerminal();
        if (discardUnread_) discardUnread();
        terminal.active = 0;
        terminal.lineOpen = 0;
        terminal.resume = 0;
        terminal.promptShown = false;
        terminal.masked = nullptr;
        releaseSignals();
        return;
    }
    // Guards end in the reverse order of their start.
    const termios previous = modeAt(level_ - 1);
    terminal.depth = level_;
    if (terminal.held && !sameMode(previous, terminal.changed)) {
        setMode(previous);
    }
    terminal.changed = previous;
    if (discardUnread_) discardUnread();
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
        // Behind, the read loop waits until the process is in front.
        return;
    }
    {
        HandlersHeld blocked;
        terminal.resume = 0;
        // A mode that is not the guards' own was set while the process was
        // stopped, by the person (stty) or by the shell that gave the
        // terminal back: that is the terminal's own mode now.
        termios now;
        if (tcgetattr(terminal.fd, &now) == 0 && !(terminal.held && sameMode(now, terminal.changed))) {
            terminal.saved = now;
        }
        const termios changed = modeAt(terminal.depth - 1);
        // What was typed since the continue was the shell's, or shown in
        // clear: it goes.
        if (!setMode(changed, TCSAFLUSH)) {
            return;
        }
        terminal.changed = changed;
        terminal.held = 1;
        terminal.discards = terminal.discards + 1;
    }
    if (terminal.promptShown) {
        // What was asked, shown again from the start of the line: a stop that
        // was caught has ended the prompt's line, below which the shell wrote
        // its lines; after one that was not, the line is drawn over.
        terminal.lineOpen = 1;
        writeAll(STDOUT_FILENO, "\r", 1);
        writeAll(STDOUT_FILENO, terminal.prompt.data(), terminal.prompt.size());
        if (terminal.masked != nullptr) {
            for (std::size_t i = 0; i < terminal.masked->size(); ++i) writeAll(STDOUT_FILENO, "*", 1);
        }
    }
}

ssize_t readTerminal(int fd, std::uint8_t& byte) noexcept {
    for (;;) {
        resumeTerminal();
        // From the look at `resume` to the end of the wait, no handler runs
        // but inside ppoll: a stop and continue in between would otherwise
        // leave the read waiting in the mode the shell left.
        sigset_t held;
        sigemptyset(&held);
        if (terminal.active) held = caughtSet();
        sigset_t old;
        sigprocmask(SIG_BLOCK, &held, &old);
        auto unblock = [&old] { sigprocmask(SIG_SETMASK, &old, nullptr); };
        if (terminal.active && terminal.resume) {
            if (inForeground()) {
                unblock();
                continue;
            }
            // Behind: stop, as the terminal would stop the read, until in
            // front. Not stopped at all means an orphaned group, which
            // nobody can bring to the front: the read fails as the
            // terminal would fail it.
            terminal.continued = 0;
            kill(0, SIGTTIN);
            sigsuspend(&old);
            // Its SIGCONT may still wait, blocked again behind the handler.
            sigset_t pending;
            const bool stopped = terminal.continued ||
                                 (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1);
            unblock();
            if (!stopped) {
                errno = EIO;
                return -1;
            }
            continue;
        }
        pollfd ready = {fd, POLLIN, 0};
        if (ppoll(&ready, 1, nullptr, &old) < 0) {
            const int error = errno;
            unblock();
            if (error == EINTR) continue;
            errno = error;
            return -1;
        }
        if (terminal.active && terminal.resume) {
            unblock();
            continue;
        }
        // In a guard's byte-at-a-time mode, a byte is there: the read
        // returns at once and stays inside the step (only a key that throws
        // input away, typed in the instant between, makes it wait for the
        // next key, and the stop with it). In a line mode it waits for the
        // line, with the handlers back.
        const bool atOnce = terminal.active && terminal.held && (terminal.changed.c_lflag & ICANON) == 0;
        if (!atOnce) unblock();
        const ssize_t n = ::read(fd, &byte, 1);
        const int error = errno;
        if (atOnce) unblock();
        if (n == 1) {
            return 1;
        }
        if (n < 0) {
            // Interrupted by a handler, or nothing there after all (thrown
            // away meanwhile, or a non-blocking terminal): wait again.
            if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) continue;
            errno = error;
            return -1;
        }
        if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return 0;  // hung up
        }
        // 0 bytes: the end-of-input key in a line mode; without one, nothing
        // was there after all.
        termios mode;
        if (tcgetattr(fd, &mode) != 0 || (mode.c_lflag & ICANON) != 0 || mode.c_cc[VMIN] != 0) {
            return 0;
        }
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
