/*
 * Runs the program on a pseudo-terminal under a forked helper, the shell, so that tests can type
 * keys, read the screen, change terminal modes and send job-control commands. The shell runs
 * runShell with the slave side, and the test talks to it over two pipes: single-letter commands go
 * down commands_ (G, F, B, K, T) and events come back on events_. The constructor blocks until the
 * shell sends the job's process id, which signal() and the destructor then use. pump reads the
 * master into screen_, and waitFor consumes that text in order through found_.
 */
#include "pty_session.h"

#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quenvale::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, so it can serve as a poll timeout; 0 means the deadline has passed.
int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// Compares the four flag words and the control characters only, not the line speeds or any other
// field of termios.
bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The mode a fresh pseudo-terminal starts in; all zeros if no pseudo-terminal can be opened.
termios newTerminalMode() {
    int master = -1, slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
        tcgetattr(slave, &t);
        ::close(master);
        ::close(slave);
    }
    return t;
}

PtySession::PtySession(Start start, const std::function<void(termios&)>& setup,
                       const std::vector<std::string>& args)
    : PtySession([&] {
          Options options;
          options.start = start;
          options.setup = setup;
          options.args = args;
          return options;
      }()) {}

PtySession::PtySession(const Options& options) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        // Containers and chroots often come without /dev/pts mounted.
        const std::string why = std::string("no pseudo-terminal for the terminal tests (openpty: ") +
                                std::strerror(errno) + "); is /dev/pts mounted?\n";
        writeAll(STDERR_FILENO, why.data(), why.size());
        throw std::runtime_error(why);  // fails this test, not the whole run
    }
    if (options.setup) {
        termios t{};
        // setup edits the slave's current mode before the shell is forked, and initial_ records
        // the mode as it ends up.
        tcgetattr(slave_, &t);
        options.setup(t);
        tcsetattr(slave_, TCSANOW, &t);
    }
    tcgetattr(slave_, &initial_);
    editing_ = editingModeOf(initial_);
    int events[2], commands[2];
    if (pipe(events) != 0 || pipe(commands) != 0) std::abort();
    ShellPlan plan;
    plan.slave = slave_;
    plan.events = events[1];
    plan.commands = commands[0];
    plan.background = options.start == Start::Background;
    plan.held = options.start == Start::Held || options.held;
    plan.job = options.job;
    plan.ignored = options.ignored;
    plan.blocked = options.blocked;
    plan.sshTerminal = options.sshTerminal;
    plan.words = programWords();
    plan.words.insert(plan.words.end(), options.args.begin(), options.args.end());
    shell_ = fork();
    if (shell_ == 0) {
        ::close(master_);
        ::close(events[0]);
        ::close(commands[1]);
        // The child closes the test's ends of the pipes, so each pipe reaches end of file on the
        // other side once its last holder closes it.
        runShell(plan);
    }
    ::close(events[1]);
    ::close(commands[0]);
    events_ = events[0];
    commands_ = commands[1];
    // The first thing the shell sends is the job's process id, as raw bytes; an end of the pipe
    // before it arrives aborts the test process.
    if (!readExactly(events_, &job_, sizeof job_)) std::abort();
}

PtySession::~PtySession() {
    // The job is killed unless an Ended event has been seen. Closing commands_ then lets a waiting
    // shell end, and the shell is reaped before the remaining descriptors close.
    if (!ended_) {
        ::kill(job_, SIGKILL);
    }
    // A shell waiting for a command gives up once the pipe closes.
    ::close(commands_);
    commands_ = -1;
    int status;
    while (waitpid(shell_, &status, 0) < 0 && errno == EINTR) {
    }
    // master_ is -1 after hangUp and is skipped then.
    for (int fd : {master_, slave_, events_}) {
        if (fd >= 0) ::close(fd);
    }
}

void PtySession::start() { writeAll(commands_, "G", 1); }

// Bytes written to the master reach the program as typed input. After hangUp, master_ is -1 and
// the write fails without a word.
void PtySession::type(std::string_view keys) { writeAll(master_, keys.data(), keys.size()); }

// Suspending output on the slave makes the program's writes block once the terminal's buffer
// fills, as Ctrl-S does.
void PtySession::holdOutput(bool hold) const { tcflow(slave_, hold ? TCOOFF : TCOON); }

// Makes at most one read of up to 4096 bytes per call, after waiting up to timeoutMs; does nothing
// once hung up.
void PtySession::pump(int timeoutMs) {
    if (master_ < 0) return;
    pollfd p = {master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) screen_.append(buf, static_cast<std::size_t>(n));
}

bool PtySession::waitFor(std::string_view text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The search starts at found_, the end of the previous match, so texts are matched once
        // each and in order. For example, with screen "a:b:", two waitFor(":") calls match at 1
        // and then at 3, leaving found_ at 4.
        const std::size_t at = screen_.find(text, found_);
        if (at != std::string::npos) {
            found_ = at + text.size();
            return true;
        }
        // The deadline is checked after the search, so text that is already on the screen is found
        // even with a timeout of 0.
        if (millisLeft(deadline) == 0) return false;
        pump(millisLeft(deadline));
    }
}

termios PtySession::mode() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

bool PtySession::waitForCanonical(bool canonical, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polled every 2 ms on the slave's current local flags.
    while (((mode().c_lflag & ICANON) != 0) != canonical) {
        if (millisLeft(deadline) == 0) return false;
        usleep(2000);
    }
    return true;
}

bool PtySession::waitForAllRead(int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waiting = 0;
        // FIONREAD on the slave counts typed bytes that the program has not read yet; zero means
        // it has read them all.
        if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0) return true;
        if (millisLeft(deadline) == 0) return false;
        usleep(2000);
    }
}

bool PtySession::waitForWaiting(int count, int timeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int waiting = 0;
        // Succeeds once at least `count` typed bytes are waiting unread.
        if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting >= count) return true;
        if (millisLeft(deadline) == 0) return false;
        usleep(2000);
    }
}

// Sends the signal from the test process itself, whereas kill() asks the shell to send it.
void PtySession::signal(int sig) const { ::kill(job_, sig); }

PtySession::Event PtySession::waitEvent(int& status, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Keep the screen drained, or a program writing to it could block.
        pollfd p[2] = {{events_, POLLIN, 0}, {master_, POLLIN, 0}};
        // After hangUp only events_ is polled.
        const int ready = poll(p, master_ >= 0 ? 2 : 1, millisLeft(deadline));
        if (ready <= 0) return Event::None;
        if (p[1].revents & POLLIN) pump(0);
        if (p[0].revents & (POLLIN | POLLHUP)) {
            char what;
            if (!readExactly(events_, &what, 1)) return Event::None;
            std::size_t size = 0;
            // An event is a letter, the status, the terminal mode at the event, a size and that
            // many bytes, all raw; a short read, such as at the end of the pipe after a hang-up,
            // gives None.
            if (!readExactly(events_, &status, sizeof status) ||
                !readExactly(events_, &eventMode_, sizeof eventMode_) || !readExactly(events_, &size, sizeof size)) {
                return Event::None;
            }
            shellRead_.assign(size, '\0');
            if (!readExactly(events_, shellRead_.data(), size)) return Event::None;
            // Any letter other than 'S' counts as an end and marks the session ended, so the
            // destructor will not kill the job.
            if (what == 'S') return Event::Stopped;
            ended_ = true;
            return Event::Ended;
        }
    }
}

void PtySession::foreground() { writeAll(commands_, "F", 1); }

void PtySession::background() { writeAll(commands_, "B", 1); }

void PtySession::kill(int sig) {
    writeAll(commands_, "K", 1);
    // The signal number follows the command letter as raw int bytes.
    writeAll(commands_, &sig, sizeof sig);
}

void PtySession::stty(const termios& mode) {
    writeAll(commands_, "T", 1);
    // The whole termios follows the letter as raw bytes, for the shell to apply.
    writeAll(commands_, &mode, sizeof mode);
}

void PtySession::hangUp() {
    ::close(master_);
    // Closing the master hangs up the terminal; pump and waitEvent check master_ for -1 from then
    // on.
    master_ = -1;
}

}  // namespace quenvale::testing
