/*
 * Starts child processes for the tests and collects their output. startChild is the base: it
 * forks, sets up the standard streams and an optional descriptor 3, closes every other descriptor
 * and execs. start builds on it to launch the program with three pipes, behind the
 * QUENVALE_TEST_WRAPPER command when that is set. runQuenvale feeds input and drains the output
 * before reaping; runQuenvaleHeld first fills the stdout pipe so that the program blocks in a
 * write; statusOfChild runs a function in a forked child under a timeout. waitForChild and
 * statusOfChild report an exit code, or 128 plus the signal number.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

namespace quenvale::testing {

// Returns at end of file and also, without saying so, at any error other than EINTR, so `into` may
// hold only part of the stream.
void readAll(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        into.append(buf, static_cast<std::size_t>(n));
    }
}

// A write of zero bytes also ends the loop, so it cannot spin; the caller is not told how much was
// written.
void writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A short read goes on from where it stopped; end of file before `size` bytes gives false.
bool readExactly(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The pointers point into the strings' own buffers, so `words` must stay unchanged and alive while
// argv is used; the trailing null is the end marker that execvp needs.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

pid_t startChild(std::vector<std::string> words, const ChildStreams& streams,
                 const std::function<void()>& inChild) {
    // Built before the fork: the child only sets itself up and execs.
    std::vector<char*> argv = argvOf(words);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    const int streamFds[3] = {streams.in, streams.out, streams.err};
    // For each of descriptors 0 to 2, nullStream points it at /dev/null, sameStream leaves it
    // alone, and any other value is duplicated onto it.
    for (int fd = 0; fd < 3; ++fd) {
        if (streamFds[fd] == nullStream) {
            dup2(null, fd);
        } else if (streamFds[fd] != sameStream) {
            dup2(streamFds[fd], fd);
        }
    }
    if (streams.third >= 0) {
        dup2(streams.third, 3);
        fcntl(3, F_SETFD, 0);  // kept across the exec, if it was 3 already
    }
    ::signal(SIGPIPE, SIG_DFL);
    if (inChild) inChild();
    // Every descriptor from 3 up (from 4 when 3 carries `third`) is closed, so that no test pipe
    // stays open in the program and the test's readers see end of file. Where close_range fails,
    // the loop closes everything below 1024.
    const unsigned firstClosed = streams.third >= 0 ? 4 : 3;
    if (::syscall(SYS_close_range, firstClosed, ~0U, 0) != 0) {
        for (int fd = static_cast<int>(firstClosed); fd < 1024; ++fd) ::close(fd);
    }
    execvp(argv[0], argv.data());
    // 127, as a shell reports a command that it could not run.
    _exit(127);
}

int waitForChild(pid_t pid) {
    int status = 0;
    // Retries only on EINTR; any other waitpid failure leaves status at 0, which reads as exit
    // status 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, a child killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> programWords() {
#ifdef QUENVALE_EMULATOR
    // The emulator comes first and takes the program's path as its argument; both are build-time
    // macros.
    return {QUENVALE_EMULATOR, QUENVALE_BINARY};
#else
    return {QUENVALE_BINARY};
#endif
}

bool runsEmulated() {
#ifdef QUENVALE_EMULATOR
    return true;
#else
    return false;
#endif
}

namespace {

// Starts quenvale with the given ends of the three pipes as its standard
// streams; the parent's copies of those ends are closed.
pid_t start(const std::vector<std::string>& args, int in[2], int out[2], int err[2], Stdout stdoutMode) {
    // QUENVALE_TEST_WRAPPER, e.g. "valgrind --error-exitcode=1 -q", runs the
    // program under another tool.
    std::vector<std::string> argvStrings;
    // The wrapper is split on whitespace, with no quoting, and its words come before the
    // program's.
    if (const char* wrapper = std::getenv("QUENVALE_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string w; words >> w;) argvStrings.push_back(w);
    }
    const std::vector<std::string> program = programWords();
    argvStrings.insert(argvStrings.end(), program.begin(), program.end());
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());

    // Only the child's ends of the pipes are passed. The lambda runs in the child after its
    // streams are set, so Stdout::Closed leaves descriptor 1 closed for the program.
    const pid_t pid = startChild(std::move(argvStrings), {in[0], out[1], err[1]}, [stdoutMode] {
        if (stdoutMode == Stdout::Closed) ::close(1);
    });
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    return pid;
}

std::string readFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        readAll(fd, text);
        ::close(fd);
    }
    return text;
}

// The state letter of /proc/PID/stat, after the parenthesised name.
char processState(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    // The search starts from the last ')' because a process name can itself contain parentheses.
    // The state letter is two characters on, past a space, and '?' means the file was unreadable
    // or too short.
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

}  // namespace

RunResult runQuenvale(const std::vector<std::string>& args, const std::string& input, Stdout stdoutMode) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
    // For BrokenPipe the only read end is closed before the start, so the program writes into a
    // pipe with no reader.
    if (stdoutMode == Stdout::BrokenPipe) {
        ::close(out[0]);
        out[0] = -1;
    }
    const pid_t pid = start(args, in, out, err, stdoutMode);

    // Test inputs are small enough for the pipe's buffer.
    signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    // Writing stops at the first failure. With SIGPIPE ignored, a program that ended without
    // reading makes write fail with EPIPE instead of killing the test.
    while (done < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);

    RunResult result;
    if (out[0] >= 0) {
        readAll(out[0], result.out);
        ::close(out[0]);
    }
    readAll(err[0], result.err);
    ::close(err[0]);
    // The child is reaped only after both pipes reach end of file, that is, once every holder of
    // their write ends has closed them.
    result.status = waitForChild(pid);
    return result;
}

RunResult runQuenvaleHeld(const std::vector<std::string>& args, std::size_t roomLeft,
                          const std::function<void(pid_t)>& whileHeld) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();

    // A pipe holds whole pages, and a write merges into the last page while
    // it has room. Fill every page, free the first, and refill it but for
    // `roomLeft` bytes: that room is then all the pipe can take. The write
    // end is blocking again before the program inherits it.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // roomLeft must be from 1 to one byte less than a page; any other value aborts the test
    // process.
    if (roomLeft == 0 || roomLeft >= page) std::abort();
    const int flags = fcntl(out[1], F_GETFL);
    // Non-blocking only while filling, so the loop stops at the first write that does not fit
    // instead of hanging.
    fcntl(out[1], F_SETFL, flags | O_NONBLOCK);
    const std::string fullPage(page, 'f');
    std::size_t filled = 0;
    while (::write(out[1], fullPage.data(), page) == static_cast<ssize_t>(page)) filled += page;
    fcntl(out[1], F_SETFL, flags);
    std::string firstPage(page, '\0');
    if (::read(out[0], firstPage.data(), page) != static_cast<ssize_t>(page)) std::abort();
    // Example with 4096-byte pages, roomLeft 100 and room for 16 pages: filled reaches 65536, one
    // page is read back out, 3996 bytes are written, and filled ends at 65436 with 100 bytes of
    // room left.
    writeAll(out[1], fullPage.data(), page - roomLeft);
    filled -= roomLeft;

    const pid_t pid = start(args, in, out, err, Stdout::Pipe);
    ::close(in[1]);

    // Held: the room is taken and the program sleeps in its next write.
    bool held = false;
    for (int tries = 0; tries < 6000 && !held; ++tries) {
        int queued = 0;
        ioctl(out[0], FIONREAD, &queued);
        // Held means the pipe holds exactly the prefill plus the roomLeft bytes the program wrote,
        // and the process sleeps. It is checked every 10 ms, up to 6000 times, about a minute.
        held = static_cast<std::size_t>(queued) == filled + roomLeft && processState(pid) == 'S';
        if (!held) usleep(10000);
    }
    EXPECT_TRUE(held) << "the program was not held on the full pipe";
    // When the program is not held, whileHeld is skipped, but the pipes are still read and the
    // child is reaped.
    if (held) whileHeld(pid);

    RunResult result;
    readAll(out[0], result.out);
    ::close(out[0]);
    // The first `filled` bytes read are the prefill; removing them leaves only the program's
    // output in `out`.
    result.out.erase(0, std::min(filled, result.out.size()));
    readAll(err[0], result.err);
    ::close(err[0]);
    result.status = waitForChild(pid);
    return result;
}

int statusOfChild(const std::function<int()>& body, const std::function<void(pid_t)>& whileRunning,
                  int timeoutMs) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit ends the child without running the test's atexit handlers or flushing its stdio
        // buffers, which the child holds copies of.
        _exit(body());
    }
    if (whileRunning) whileRunning(pid);
    // Polls every 2 ms. `waited` counts the nominal sleep time rather than the clock, so the real
    // wait can run longer than timeoutMs.
    for (int waited = 0;; waited += 2) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG | WUNTRACED);
        // WUNTRACED also reports stops, such as a child stopped by SIGTSTP; each one is continued
        // at once.
        if (done == pid && WIFSTOPPED(status)) {
            kill(pid, SIGCONT);
        } else if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (waited >= timeoutMs) {
            kill(pid, SIGKILL);
            waitForChild(pid);
            return -1;
        }
        usleep(2000);
    }
}

bool waitUntilAsleep(pid_t pid, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        // Only state 'S' counts, so a zombie ('Z') or a missing process ('?') is waited on until
        // the timeout.
        if (processState(pid) == 'S') return true;
        usleep(2000);
    }
    return false;
}

bool runsUnderWrapper() { return std::getenv("QUENVALE_TEST_WRAPPER") != nullptr; }

}  // namespace quenvale::testing
