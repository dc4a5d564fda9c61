// Where memory cannot be locked, a person at a terminal is told so before
// typing a secret; a script is not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "memory_lock.h"
#include "process.h"
#include "transcript.h"

namespace quenvale {
namespace {

// A run of the program on a terminal of its own or with pipes, allowed to
// lock memory or not: with a locked-memory limit of 0 and, for root, without
// CAP_IPC_LOCK, every lock is refused (as after `ulimit -l 0` for a user).
struct Unlockable {
    pid_t pid = -1;
    int fd = -1;     // the terminal's master side, or the pipe from its output
    int input = -1;  // the pipe to its input (pipes only)

    Unlockable(const std::vector<std::string>& args, bool terminal, bool mayLock) {
        std::vector<std::string> words = testing::programWords();
        words.insert(words.end(), args.begin(), args.end());
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        int slave = -1;
        if (terminal ? openpty(&fd, &slave, nullptr, nullptr, nullptr) != 0
                     : pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const testing::ChildStreams streams =
            terminal ? testing::ChildStreams{slave, slave, slave} : testing::ChildStreams{in[0], out[1]};
        pid = testing::startChild(std::move(words), streams, [terminal, mayLock] {
            // The terminal's own session, as forkpty gives it.
            if (terminal && (setsid() < 0 || ioctl(0, TIOCSCTTY, 0) != 0)) _exit(126);
            if (!mayLock) {
                const rlimit none = {0, 0};
                setrlimit(RLIMIT_MEMLOCK, &none);
                prctl(PR_CAPBSET_DROP, CAP_IPC_LOCK, 0, 0, 0);
            }
        });
        if (terminal) {
            ::close(slave);
        } else {
            ::close(in[0]);
            ::close(out[1]);
            fd = out[0];
            input = in[1];
        }
    }
    ~Unlockable() {
        if (input >= 0) ::close(input);
        if (fd >= 0) ::close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // What it writes until `text` appears (or its output ends, or 20 s
    // pass); with no text, until its output ends.
    std::string until(std::string_view text = {}) {
        for (pollfd p = {fd, POLLIN, 0};
             (text.empty() || shown.find(text) == std::string::npos) && poll(&p, 1, 20000) == 1;) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        return shown;
    }
    void type(std::string_view keys) const {
        if (::write(input >= 0 ? input : fd, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
            ADD_FAILURE() << "could not type";
        }
    }
    std::string shown;
};

std::size_t occurrences(const std::string& text, std::string_view of) {
    std::size_t n = 0;
    for (std::size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
    return n;
}

// Said once at the start of a dialogue at a terminal, before any secret is
// typed; never in what a script reads (two arguments, piped output), and
// not when the lock holds.
TEST(MemoryLock, ARefusedLockIsSaidOnceAtATerminalBeforeTheMasterPassword) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns the locks into no-ops: none is ever refused";
#endif
    struct Case {
        const char* name;
        bool terminal, dialogue, mayLock, said;
    };
    for (const Case c : {Case{"a dialogue at a terminal, refused", true, true, false, true},
                         Case{"a dialogue at a terminal, locked", true, true, true, false},
                         Case{"two arguments at a terminal, refused", true, false, false, false},
                         Case{"a dialogue through pipes, refused", false, true, false, false}}) {
        SCOPED_TRACE(c.name);
        Unlockable run(c.dialogue ? std::vector<std::string>{} : std::vector<std::string>{"pw", "scene"},
                       c.terminal, c.mayLock);
        ASSERT_GT(run.pid, 0);
        std::string shown;
        if (c.dialogue) {
            // Each answer once its prompt is shown: the terminal's reads
            // throw away what was typed ahead.
            const std::string end = c.terminal ? "\r" : "\n";
            run.until(testing::originPrompt);
            run.type("Lk7#qW2@zX9!mN4$" + end);
            run.until(testing::scenePrompt);
            run.type("vault.example.net" + end);
            run.until(testing::selectionPrompt);
            run.type(end);
        }
        if (c.terminal) {
            // The terminal is the run's own, as a window's would be: it
            // waits for Enter before it ends.
            run.until(testing::closeNotice);
            run.type("\r");
        }
        shown = run.until();
        std::erase(shown, '\r');
        ASSERT_TRUE(shown.starts_with(testing::banner)) << shown;
        ASSERT_NE(shown.find(testing::heading), std::string::npos) << shown;
        EXPECT_EQ(occurrences(shown, unlockedMemoryNotice), c.said ? 1u : 0u) << shown;
        if (c.said) {
            EXPECT_EQ(shown.find(unlockedMemoryNotice), testing::banner.size()) << "not before the first prompt";
        }
        if (!c.dialogue) {
            EXPECT_EQ(occurrences(shown, "\n"), 3u) << "two arguments write three lines: " << shown;
        }
    }
}

}  // namespace
}  // namespace quenvale
