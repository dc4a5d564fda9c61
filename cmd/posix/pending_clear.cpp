#include "pending_clear.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <vector>

#include "memory_lock.h"
#include "beyond_posix.h"
#include "tool_run.h"
#include "vector_registers.h"

namespace quenvale {
namespace {

// The clear holds the password itself, not a digest of it: it must read the
// clipboard back to recognise its text, which brings the password into its
// memory again whatever it keeps meanwhile, so that memory needs the run's
// care in any case; and a digest would let whoever reads it test guesses
// of the master password as surely as the password does. So it keeps the
// one copy it was forked with, locked, and wipes it with what it reads back.

// Whether the two are the same bytes, compared through general registers
// one byte at a time (the C library's memcmp leaves them in a vector
// register), in a time that does not depend on where they differ.
bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned byte = static_cast<unsigned>(a[i] ^ b[i]);
        // One byte in a general register per turn: keeps the loop from
        // being vectorised.
        asm volatile("" : "+r"(byte));
        difference |= byte;
    }
    return difference == 0;
}

// Clears the clipboard if it still holds `password`, which is wiped, with
// all that was read back, before the clear's tool runs.
void clearIfStillHeld(const ClipboardTools& tools, Secret& password) {
    Secret now;
    now.reserve(password.size());
    const ToolRun read = runTool(tools.name, tools.paste, tools.environment, {}, &now, password.size());
    const bool same = read.ok && sameBytes(now.bytes(), password.bytes());
    now.clear();
    password.clear();
    wipeStack();
    clearVectorRegisters();
    if (same) {
        runTool(tools.name, tools.clear, tools.environment, {}, nullptr, 0);
    }
}

// Nothing of the run it came from stays open (no terminal, no pipe that a
// caller waits to see closed), and nothing but the name's listener, as
// descriptor 3, goes on: not even to the tools, whose clipboard owner
// would hold the name after this process has ended.
void keepOnlyTheListener(PendingClearName& name) noexcept {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (name.listener >= 0 && name.listener != 3) {
        name.listener = ::dup3(name.listener, 3, O_CLOEXEC) == 3 ? 3 : -1;
    }
    closeDescriptorsFrom(name.listener >= 0 ? 4 : 3);
}

// Waits until the clear is due, or until a later copy calls; the callers'
// connections in `callers`.
void waitUntilDue(unsigned seconds, const PendingClearName& name, std::vector<int>& callers) {
    const int timer = startDueTimer(seconds);
    // Without a timer, poll's own timeout (which stops while suspended).
    const int timeout = timer >= 0 ? -1 : static_cast<int>(std::min<unsigned long>(seconds * 1000UL, INT_MAX));
    for (;;) {
        std::array<pollfd, 2> p = {{{name.listener, POLLIN, 0}, {timer, POLLIN, 0}}};
        const int ready = ::poll(p.data(), timer >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p[1].revents & POLLIN) != 0) return;
        if ((p[0].revents & POLLIN) != 0 && laterCopyCalls(name, callers)) return;
    }
}

[[noreturn]] void runPendingClear(const ClipboardTools& tools, Secret& password, unsigned seconds,
                                  PendingClearName& name, int locked) {
    // None of the run's handlers: they serve its terminal, not this process.
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    }
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // A fork does not inherit memory locks: the stack it runs on and the
    // secrets' arena (the password, and the buffer the clipboard is read
    // back into) are locked again before either is touched, from this frame,
    // under which every later call runs.
    lockSecretMemory();
    if (::write(locked, "1", 1) < 0) {
        // The run goes on without the word: it waits no longer than it would.
    }
    ::close(locked);
    keepOnlyTheListener(name);
    if (::chdir("/") != 0) {
        // Stays where it is; it opens no file by a relative name.
    }

    std::vector<int> callers;
    waitUntilDue(seconds, name, callers);
    clearIfStillHeld(tools, password);
    giveUpPendingClearName(name);
    // The callers see their connections end with this process.
    wipeStack();
    clearVectorRegisters();
    _exit(0);
}

}  // namespace

void detachPendingClear(const ClipboardTools& tools, Secret& password, unsigned seconds, PendingClearName& name) {
    int locked[2] = {-1, -1};
    if (::pipe2(locked, O_CLOEXEC) != 0) {
        closePendingClearName(name);
        return;
    }
    // Forked twice, the second time in a session of its own, so that it
    // belongs to no terminal and no caller waits for it.
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(locked[0]);
        ::setsid();
        if (::fork() == 0) {
            runPendingClear(tools, password, seconds, name, locked[1]);
        }
        _exit(0);
    }
    ::close(locked[1]);
    closePendingClearName(name);
    if (first > 0) {
        while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
        }
        // Until the clear has locked its copy, this process's lock is what
        // keeps the shared page out of swap: the caller wipes its own copy
        // next, and the page is then the clear's alone.
        pollfd p = {locked[0], POLLIN, 0};
        while (::poll(&p, 1, 2000) < 0 && errno == EINTR) {
        }
    }
    ::close(locked[0]);
}

}  // namespace quenvale
