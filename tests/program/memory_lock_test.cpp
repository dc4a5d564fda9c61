// While the masked prompt holds typed bytes, the pages that hold them and
// the stack may not be swapped out; nor may the pages that a long answer
// takes once the program has started.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exit_image.h"
#include "process.h"
#include "pty_session.h"
#include "transcript.h"

namespace quenvale {
namespace {

using testing::PtySession;

pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may hold spaces; the fields after it do not.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// The session's job is the child of its stand-in shell, our own child.
pid_t sessionJob() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
        for (pid_t shell; list >> shell;) {
            std::ifstream jobs("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                               "/children");
            for (pid_t job; jobs >> job;) {
                if (parentOf(job) == shell) return job;
            }
        }
        usleep(20000);
    }
    return -1;
}

struct Mapping {
    std::string line;
    std::string flags;
    unsigned long long start = 0, end = 0;
};

std::vector<Mapping> mappingsOf(pid_t pid) {
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    for (std::string line; std::getline(smaps, line);) {
        if (line.starts_with("VmFlags:")) {
            if (!mappings.empty()) mappings.back().flags = line.substr(8) + " ";
            continue;
        }
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
        if (line.find_first_not_of("0123456789abcdef") != dash) continue;
        Mapping m;
        m.line = line;
        m.start = std::stoull(line.substr(0, dash), nullptr, 16);
        m.end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        mappings.push_back(m);
    }
    return mappings;
}

bool locked(const Mapping& m) {
    return m.flags.find(" lo ") != std::string::npos || m.flags.find(" lf ") != std::string::npos;
}

// Whether the mapping holds `text`, read a MiB at a time. Mappings over a
// GiB are reservations (AddressSanitizer's shadow), not where input goes.
bool holds(int mem, const Mapping& m, const std::string& text) {
    if (m.end - m.start > (1ull << 30)) return false;
    constexpr std::size_t chunk = 1 << 20;
    std::vector<char> bytes(chunk + text.size());
    for (auto at = m.start; at < m.end; at += chunk) {
        const std::size_t want = static_cast<std::size_t>(std::min<unsigned long long>(m.end - at, bytes.size()));
        // Addresses from 2 GiB up do not fit a 32-bit off_t.
        const ssize_t n = ::pread64(mem, bytes.data(), want, static_cast<off64_t>(at));
        if (n <= 0) return false;
        const auto end = bytes.begin() + n;
        if (std::search(bytes.begin(), end, text.begin(), text.end()) != end) return true;
    }
    return false;
}

TEST(MemoryLock, TypedMasterPasswordAndStackAreLocked) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns mlockall into a no-op: the program runs unlocked, "
                    "as wherever the lock is refused";
#endif
    if (testing::runsEmulated()) {
        GTEST_SKIP() << "under qemu-user the [stack] mapping is the emulator's own; the program's "
                        "stack is a mapping that qemu made for it";
    }
    PtySession session;
    ASSERT_TRUE(session.waitFor(testing::originPrompt));
    const std::string typed = "Lk7#qW2@zX9!mN4$";
    session.type(typed);
    ASSERT_TRUE(session.waitFor(std::string(typed.size(), '*')));

    const pid_t job = sessionJob();
    ASSERT_GT(job, 0) << "the session's job was not found under /proc";
    const int mem = ::open(("/proc/" + std::to_string(job) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) GTEST_SKIP() << "cannot read the job's memory: " << std::strerror(errno) << testing::imageNeedsRoot;

    bool sawStack = false;
    std::vector<std::string> holders;
    for (const Mapping& m : mappingsOf(job)) {
        if (m.line.ends_with("[stack]")) {
            sawStack = true;
            EXPECT_TRUE(locked(m)) << m.line << "\nVmFlags:" << m.flags;
        }
        if (m.line.find(" rw") == std::string::npos) continue;
        if (holds(mem, m, typed)) {
            holders.push_back(m.line);
            EXPECT_TRUE(locked(m)) << m.line << "\nVmFlags:" << m.flags;
        }
    }
    ::close(mem);
    EXPECT_TRUE(sawStack);
    EXPECT_FALSE(holders.empty()) << "the typed bytes are in no writable mapping";
    session.type("\r");
}

// A scene code of 300 KB from a pipe: its buffer grows long after the
// program's start, far past the heap it had then, into a mapping of its own.
TEST(MemoryLock, PagesTakenLaterForALongPipedWordAreLocked) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns the locks into no-ops";
#endif
    std::string word;
    std::uint32_t state = 300;
    while (word.size() < 300 * 1024) {
        state = state * 1103515245u + 12345u;
        word.push_back(static_cast<char>('!' + (state >> 16) % 94));
    }
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = testing::startChild(testing::programWords(), {in[0], out[1]});
    ::close(in[0]);
    ::close(out[1]);
    // The input stays open: the program then waits at the classes' prompt,
    // the word held.
    const std::string input = "Lk7#qW2@zX9!mN4$\n" + word + "\n";
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<std::size_t>(n);
    }
    std::string shown;
    char buffer[4096];
    while (shown.find("[dulp]") == std::string::npos) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << shown;
        shown.append(buffer, static_cast<std::size_t>(n));
    }

    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "cannot read the program's memory: " << std::strerror(errno) << testing::imageNeedsRoot;
    }
    // The first and the last bytes of the word, and where it has room to grow.
    for (const std::string& piece : {word.substr(0, 64), word.substr(word.size() - 64)}) {
        std::vector<std::string> holders;
        for (const Mapping& m : mappingsOf(pid)) {
            if (m.line.find(" rw") == std::string::npos || !holds(mem, m, piece)) continue;
            holders.push_back(m.line);
            EXPECT_TRUE(locked(m)) << m.line << "\nVmFlags:" << m.flags;
        }
        EXPECT_FALSE(holders.empty()) << "the word is in no writable mapping";
    }
    ::close(mem);
    ::close(in[1]);
    std::string rest;
    testing::readAll(out[0], rest);
    ::close(out[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace quenvale
