#include "terminal_signals.h"

#include <errno.h>
#include <signal.h>
#include <time.h>

#include <array>
#include <cstddef>

namespace quenvale {
namespace {

// Every signal whose default action ends the process, but the faults; the
// real-time signals are added at run time.
constexpr std::array endingSignals = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// A fault comes back at once if its handler returns, and when blocked it
// ends the process without a handler: these cannot wait for the main flow.
constexpr std::array faultSignals = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
constexpr std::array stopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

// Signal handlers can reach only static storage.
struct Caught {
    std::array<volatile sig_atomic_t, NSIG> noted{};
    std::array<struct sigaction, NSIG> previous{};
    std::array<bool, NSIG> caught{};
    std::array<bool, NSIG> inert{};
    sigset_t inherited;  // the mask as inherited
    sigset_t blocked;    // the caught signals but the faults
    sigset_t open;       // the mask while waiting
    void (*restoreNow)() noexcept = nullptr;
};
Caught signals;

constexpr std::size_t index(int sig) noexcept { return static_cast<std::size_t>(sig); }

void note(int sig) { signals.noted[index(sig)] = 1; }

void setDefault(int sig) noexcept {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

void onFault(int sig) {
    if (signals.restoreNow != nullptr) signals.restoreNow();
    setDefault(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

void install(int sig, void (*handler)(int)) noexcept {
    struct sigaction action = {};
    action.sa_handler = handler;
    // No SA_RESTART: a wait ends, and its loop looks at what was noted.
    sigfillset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

template <typename F>
void forEachSignal(F f) noexcept {
    for (int sig : endingSignals) f(sig, Noted::Ending);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig, Noted::Ending);
    for (int sig : stopSignals) f(sig, Noted::Stop);
    f(SIGCONT, Noted::Continue);
}

}  // namespace

void catchSignals(void (*restoreNow)() noexcept) noexcept {
    signals.restoreNow = restoreNow;
    sigprocmask(SIG_SETMASK, nullptr, &signals.inherited);
    sigemptyset(&signals.blocked);
    auto consider = [](int sig) {
        struct sigaction& previous = signals.previous[index(sig)];
        const bool known = sigaction(sig, nullptr, &previous) == 0;
        signals.inert[index(sig)] =
            !known || previous.sa_handler == SIG_IGN || sigismember(&signals.inherited, sig) == 1;
        signals.noted[index(sig)] = 0;
        // SIGCONT whatever was inherited: without it, a read continued after
        // a stop would go on in the mode the shell left.
        signals.caught[index(sig)] = known && (sig == SIGCONT || !signals.inert[index(sig)]);
        return signals.caught[index(sig)];
    };
    forEachSignal([&consider](int sig, Noted) {
        if (consider(sig)) sigaddset(&signals.blocked, sig);
    });
    // Blocked before any handler is in place: none runs but in a wait.
    sigprocmask(SIG_BLOCK, &signals.blocked, nullptr);
    forEachSignal([](int sig, Noted) {
        if (signals.caught[index(sig)]) install(sig, note);
    });
    for (int sig : faultSignals) {
        if (consider(sig)) install(sig, onFault);
    }
    signals.open = signals.inherited;
    forEachSignal([](int sig, Noted) {
        if (signals.caught[index(sig)]) sigdelset(&signals.open, sig);
    });
}

void releaseSignals() noexcept {
    auto release = [](int sig) {
        if (signals.caught[index(sig)]) sigaction(sig, &signals.previous[index(sig)], nullptr);
        signals.caught[index(sig)] = false;
    };
    forEachSignal([&release](int sig, Noted) { release(sig); });
    for (int sig : faultSignals) release(sig);
    signals.restoreNow = nullptr;
    sigprocmask(SIG_SETMASK, &signals.inherited, nullptr);
}

bool inheritedInert(int sig) noexcept { return signals.inert[index(sig)]; }

void collectSignals() noexcept {
    const timespec now = {0, 0};
    ppoll(nullptr, 0, &now, &signals.open);
}

int takeNoted(Noted kind) noexcept {
    int found = 0;
    forEachSignal([&found, kind](int sig, Noted k) {
        if (found == 0 && k == kind && signals.noted[index(sig)] != 0) {
            signals.noted[index(sig)] = 0;
            found = sig;
        }
    });
    return found;
}

short waitFor(int fd, short events) noexcept {
    pollfd ready = {fd, events, 0};
    if (ppoll(&ready, 1, nullptr, &signals.open) < 0) {
        return errno == EINTR ? 0 : POLLERR;
    }
    return ready.revents;
}

bool stopWith(int sig, bool group) noexcept {
    setDefault(sig);
    if (group) {
        kill(0, sig);
    } else {
        raise(sig);
    }
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    // Stopped here, until continued.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    sigprocmask(SIG_BLOCK, &only, nullptr);
    if (signals.caught[index(sig)]) {
        install(sig, note);
    } else {
        sigaction(sig, &signals.previous[index(sig)], nullptr);
    }
    // The continue, blocked, is still pending: it was this stop's.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now = {0, 0};
    return sigtimedwait(&cont, nullptr, &now) == SIGCONT;
}

void raiseNow(int sig) noexcept { raise(sig); }

TerminalChange::TerminalChange() noexcept : opened_(signals.caught[index(SIGTTOU)]) {
    if (!opened_) return;
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
}

TerminalChange::~TerminalChange() {
    if (!opened_) return;
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
}

}  // namespace quenvale
