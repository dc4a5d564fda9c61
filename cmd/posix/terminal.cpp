#include "terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include "terminal_access.h"
#include "terminal_handle.h"
#include "terminal_mode.h"
#include "terminal_read.h"
#include "terminal_signals.h"

namespace quenvale {
namespace {

// The one piece of global state the program has: the fault handler reaches
// it too.
struct Session {
    // What the fault handler reads.
    volatile sig_atomic_t ownKnown = 0;  // `own` was read, in the foreground
    volatile sig_atomic_t lineOpen = 0;  // the prompt's line is open on the screen
    volatile sig_atomic_t ownIndex = 0;  // which of `own` is the terminal's own mode
    termios own[2]{};                    // two, so that a handler never sees one half written
    TerminalAccess access;
    int lineFeedFd = -1;         // where the open line is ended
    bool lineFeedWaits = false;  // whether that may block
    // The main flow's alone.
    int given = -1;         // the terminal's descriptor as handed over
    bool taken = false;
    bool held = false;      // the read's mode is in force
    bool stopped = false;   // stopped since the read's mode was set
    bool reading = false;   // a read is in progress, its prompt shown
    bool redraw = false;    // which must be shown again
    TerminalMode mode = TerminalMode::Line;
    termios current{};      // the read's mode
    InertSignals inert;
    LineKeys keys;
    ByteSink* out = nullptr;
    std::string_view prompt;
};
Session session;

const termios& ownMode() noexcept { return session.own[session.ownIndex]; }

void setOwnMode(const termios& t) noexcept {
    const int next = 1 - session.ownIndex;
    session.own[next] = t;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // written whole before it is the one
    session.ownIndex = next;
    session.keys = lineKeysOf(t, session.inert);
}

// Sets the terminal's mode (see TerminalChange).
bool setMode(const termios& t, int when) noexcept {
    const TerminalChange change;
    return tcsetattr(session.access.input, when, &t) == 0;
}

// Whether the process is in the terminal's foreground, which the terminal
// itself tells; one that is not the controlling terminal has no job
// control, and is always in front.
bool inForeground() noexcept {
    const pid_t front = tcgetpgrp(session.access.input);
    return front < 0 || front == getpgrp();
}

// Ends the prompt's line if it is open and a line feed can be written at
// once: nothing here waits for output held with Ctrl-S. Async-signal-safe.
void endOpenLine() noexcept {
    if (!session.lineOpen) return;
    session.lineOpen = 0;
    if (session.lineFeedWaits) {
        pollfd room = {session.lineFeedFd, POLLOUT, 0};
        if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return;
    }
    [[maybe_unused]] const ssize_t written = ::write(session.lineFeedFd, "\n", 1);
}

// The terminal's own mode back, with what was typed and not read thrown
// away (half a password must never reach the shell), and the prompt's line
// ended. Only from the foreground: behind, the terminal is the shell's.
// Async-signal-safe: the fault handler calls it too.
void giveBack() noexcept {
    if (session.ownKnown && inForeground()) {
        setMode(ownMode(), TCSAFLUSH);
        endOpenLine();
    }
}

// Gives the terminal back and lets go of the signals; one that came and
// ends the process (`ending`, or one noted) then takes its effect, and so
// does a stop.
void finish(int ending) noexcept {
    collectSignals();
    if (ending == 0) ending = takeNoted(Noted::Ending);
    const int stop = takeNoted(Noted::Stop);
    giveBack();
    session.held = false;
    session.lineOpen = 0;
    session.reading = false;
    session.taken = false;
    releaseSignals();
    session.ownKnown = 0;
    closeAccess(session.access);
    if (ending != 0) raiseNow(ending);
    if (stop != 0) raiseNow(stop);
}

bool changedMeanwhile() noexcept {
    termios now;
    return !session.held || tcgetattr(session.access.input, &now) != 0 || !sameMode(now, session.current);
}

// After a stop, in front again: the read's mode anew, made from the mode the
// terminal has now unless that is still the read's (a mode set while the
// process was stopped, by the person or by the shell that gave the terminal
// back, is the terminal's own now). What was typed meanwhile was the
// shell's, or shown in clear: it goes.
void retake() noexcept {
    termios now;
    if (tcgetattr(session.access.input, &now) == 0 && !(session.held && sameMode(now, session.current))) {
        setOwnMode(now);
    }
    session.current = readMode(ownMode(), session.mode, session.inert);
    session.held = setMode(session.current, TCSAFLUSH);
    session.stopped = false;
    session.redraw = session.reading;
}

enum class Acted { Nothing, Retaken, Lost };

// What the signals that came ask for, done; ends in the foreground or Lost.
Acted act() noexcept {
    Acted acted = Acted::Nothing;
    for (;;) {
        collectSignals();
        if (const int sig = takeNoted(Noted::Ending)) {
            finish(sig);  // does not return: the signal ends the process
            return Acted::Lost;
        }
        if (const int sig = takeNoted(Noted::Stop)) {
            giveBack();
            session.held = false;
            stopWith(sig, false);
            session.stopped = true;
            continue;
        }
        const bool continued = takeNoted(Noted::Continue) != 0;
        if (!inForeground()) {
            // Stopped as the terminal stops a job that reads from behind,
            // until in front. A group that cannot be stopped will never be
            // brought there; nor is a process that ignores SIGTTIN.
            if (inheritedInert(SIGTTIN) || !stopWith(SIGTTIN, true)) return Acted::Lost;
            session.stopped = true;
            continue;
        }
        // A continue that followed no stop that anyone saw changes nothing.
        if (session.ownKnown && (session.stopped || (continued && changedMeanwhile()))) {
            retake();
            acted = Acted::Retaken;
            continue;
        }
        return acted;
    }
}

void writeScreen(const std::uint8_t* p, std::size_t size) noexcept {
    while (size > 0) {
        if (act() == Acted::Lost) return;
        const short ready = waitFor(session.access.screen, POLLOUT);
        if (ready == 0) continue;
        if ((ready & POLLOUT) == 0) return;
        const ssize_t n = ::write(session.access.screen, p, size);
        if (n > 0) {
            p += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return;
        }
    }
}

void show(std::string_view text) noexcept {
    if (session.access.screen >= 0) {
        writeScreen(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } else if (session.out != nullptr) {
        session.out->write(text);
    }
}

// The read's prompt again, from the start of its line: a stop that was
// caught has ended the line, below which the shell wrote its own; after one
// that was not, the line is drawn over.
void showPromptAgain() noexcept {
    session.redraw = false;
    session.lineOpen = 1;
    show("\r");
    show(session.prompt);
}

Input readInSession(std::uint8_t& byte) noexcept {
    for (;;) {
        const Acted acted = act();
        if (acted == Acted::Lost) return Input::Lost;
        if (acted == Acted::Retaken || session.redraw) {
            if (session.redraw) showPromptAgain();
            return Input::Discarded;
        }
        const short ready = waitFor(session.access.input, POLLIN);
        if (ready == 0) continue;
        if ((ready & POLLNVAL) != 0) return Input::Lost;
        const ssize_t n = ::read(session.access.input, &byte, 1);
        if (n == 1) return Input::Byte;
        // 0: the end-of-input key of a line mode, or the terminal hung up.
        if (n == 0) return (ready & POLLHUP) != 0 ? Input::Lost : Input::End;
        // Thrown away meanwhile, or behind after all: look again.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (errno == EIO && !inForeground()) continue;
        return Input::Lost;
    }
}

}  // namespace

TerminalSession::TerminalSession(const TerminalHandle& terminal) noexcept {
    session.given = terminal.fd;
}

TerminalSession::~TerminalSession() { end(); }

Lending TerminalSession::take(ByteSink& out) noexcept {
    if (session.taken) return Lending::Lent;
    if (heldByAnotherSession(session.given)) return Lending::Foreign;
    session.access = openAccess(session.given);
    session.lineFeedFd = session.access.screen >= 0 ? session.access.screen : STDOUT_FILENO;
    session.lineFeedWaits = session.access.screen < 0;
    catchSignals(giveBack);
    session.inert = {inheritedInert(SIGINT), inheritedInert(SIGQUIT), inheritedInert(SIGTSTP)};
    session.ownKnown = 0;
    session.held = false;
    session.lineOpen = 0;
    session.stopped = false;
    session.reading = false;
    session.redraw = false;
    session.out = &out;
    screen_.out = &out;
    session.taken = true;
    return Lending::Lent;
}

Lending TerminalSession::beginRead(TerminalMode mode, std::string_view prompt) noexcept {
    if (!session.taken) return Lending::Refused;
    session.mode = mode;
    session.reading = false;
    session.redraw = false;
    for (;;) {
        if (act() == Acted::Lost) return Lending::Lost;
        termios now;
        if (tcgetattr(session.access.input, &now) != 0) return Lending::Refused;
        if (!session.ownKnown) {
            setOwnMode(now);
            session.ownKnown = 1;
        }
        const termios wanted = readMode(ownMode(), mode, session.inert);
        // What was typed before a secret's prompt was shown in clear, or was
        // meant for someone else: it goes. A line read keeps it (a paste).
        const bool flush = mode != TerminalMode::Line;
        if ((flush || !sameMode(now, wanted)) && !setMode(wanted, flush ? TCSAFLUSH : TCSANOW)) {
            if (errno == EINTR) continue;
            return Lending::Refused;
        }
        session.current = wanted;
        session.held = true;
        session.stopped = false;
        break;
    }
    // Open from before the prompt: a signal in between still ends the line.
    session.lineOpen = 1;
    session.prompt = prompt;
    session.reading = true;
    show(prompt);
    return Lending::Lent;
}

void TerminalSession::endRead(bool lineFeed) noexcept {
    if (!session.taken) return;
    session.reading = false;
    session.redraw = false;
    // Closed first: a stop while the line feed waits for the output ends the
    // line no second time.
    const bool open = session.lineOpen;
    session.lineOpen = 0;
    session.prompt = {};
    if (lineFeed && open) show("\n");
}

void TerminalSession::end() noexcept {
    if (session.taken) finish(0);
}

const LineKeys& TerminalSession::keys() const noexcept { return session.keys; }

bool TerminalSession::readerEdits() const noexcept { return true; }

std::size_t TerminalSession::lineLimit() const noexcept { return terminalLineLimit; }

void TerminalSession::Screen::write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TerminalSession::Screen::write(std::string_view text) {
    if (session.taken) {
        show(text);
    } else if (out != nullptr) {
        out->write(text);
    }
}

Input readTerminal(int fd, std::uint8_t& byte) noexcept {
    if (session.taken && fd == session.given) return readInSession(byte);
    for (;;) {
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return Input::Byte;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready = {fd, POLLIN, 0};
            poll(&ready, 1, -1);
            continue;
        }
        return n == 0 ? Input::End : Input::Lost;
    }
}

}  // namespace quenvale
