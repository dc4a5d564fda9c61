// While the masked prompt holds typed bytes, the pages that hold them and
// the stack may not be swapped out; nor may the pages that a long answer
// takes once the program has started; nor any stack page that a run writes,
// with room to spare below the deepest.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exit_image.h"
#include "memory_lock.h"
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
    if (mem < 0) GTEST_SKIP() << "cannot read the job's memory: " << std::strerror(errno);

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
    std::vector<std::string> words = testing::programWords();
    std::vector<char*> argv = testing::argvOf(words);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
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
        GTEST_SKIP() << "cannot read the program's memory: " << std::strerror(errno);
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

// The address range of an image's region, from its line in /proc/PID/maps.
std::pair<unsigned long long, unsigned long long> rangeOf(const testing::ImageRegion& region) {
    const std::size_t dash = region.name.find('-');
    return {std::stoull(region.name.substr(0, dash), nullptr, 16),
            std::stoull(region.name.substr(dash + 1), nullptr, 16)};
}

// What is wrong with the stack's lock in an image at exit: every page from
// the top of the stack down to the deepest one that the run wrote (where a
// byte is not zero: the wipe of the dead frames leaves the return addresses
// of its own calls below it) must be locked, and so must the page below
// that, where a signal taken at the deepest point would write its frame:
// every register, the vector ones too, a few KiB with AVX-512. The stack is
// the [stack] mapping and those right below it, into which a lock of its
// upper part splits it.
std::vector<std::string> stackLockFaults(const std::vector<testing::ImageRegion>& regions) {
    const auto page = static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    std::vector<const testing::ImageRegion*> stack;
    for (const auto& region : regions) {
        if (region.name.ends_with("[stack]")) stack.push_back(&region);
    }
    if (stack.size() != 1) return {"no single [stack] mapping in the image"};
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& region : regions) {
            if (region.name != "[registers]" && rangeOf(region).second == rangeOf(*stack.back()).first) {
                stack.push_back(&region);
                grown = true;
            }
        }
    }
    const unsigned long long top = rangeOf(*stack.front()).second;
    const unsigned long long bottom = rangeOf(*stack.back()).first;
    std::vector<bool> locked;  // per page, from the bottom
    std::vector<bool> written;
    for (auto r = stack.rbegin(); r != stack.rend(); ++r) {
        const auto [start, end] = rangeOf(**r);
        if ((*r)->bytes.size() != end - start) return {"the stack's mapping " + (*r)->name + " was not read whole"};
        for (unsigned long long at = start; at < end; at += page) {
            locked.push_back((*r)->locked);
            const auto from = (*r)->bytes.begin() + static_cast<std::ptrdiff_t>(at - start);
            written.push_back(std::any_of(from, from + static_cast<std::ptrdiff_t>(page),
                                          [](std::uint8_t b) { return b != 0; }));
        }
    }
    const auto deepest = std::find(written.begin(), written.end(), true);
    if (deepest == written.end()) return {"nothing written on the stack"};
    const auto first = static_cast<std::size_t>(deepest - written.begin());
    const auto kib = [&](std::size_t i) { return std::to_string((top - bottom) / 1024 - i * page / 1024) + " KiB"; };
    std::vector<std::string> faults;
    if (first == 0) {
        faults.push_back("the deepest page written, " + kib(0) + " below the top, is the stack mapping's last: no room below it");
    }
    for (std::size_t i = first == 0 ? 0 : first - 1; i < locked.size(); ++i) {
        if (!locked[i]) {
            faults.push_back("the page " + kib(i) + " below the stack's top is not locked (" +
                             (i < first ? "the room below the deepest page written, " + kib(first)
                                        : std::string(written[i] ? "written" : "between written pages")) +
                             ")");
        }
    }
    return faults;
}

TEST(MemoryLock, StackIsLockedFromBelowTheDeepestPageTheRunWritesUpToItsTop) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps frames apart from the stack and turns the locks into no-ops";
#endif
    const std::string master = "Lk7#qW2@zX9!mN4$";
    const std::string scene = "vault.example.net:7431";
    for (const bool dialogue : {false, true}) {
        SCOPED_TRACE(dialogue ? "the dialogue from a pipe" : "two arguments");
        const testing::ExitImage image = dialogue ? testing::runToExitImage({}, master + "\n" + scene + "\n\n")
                                                  : testing::runToExitImage({master, scene}, "");
        if (!image.refused.empty()) GTEST_SKIP() << "no memory image: " << image.refused;
        ASSERT_EQ(image.status, 0) << image.out;
        for (const std::string& fault : stackLockFaults(image.regions)) ADD_FAILURE() << fault;
    }
}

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
        if (terminal) {
            pid = forkpty(&fd, nullptr, nullptr, nullptr);
        } else {
            if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
            pid = fork();
        }
        if (pid == 0) {
            if (!terminal) {
                dup2(in[0], 0);
                dup2(out[1], 1);
            }
            if (!mayLock) {
                const rlimit none = {0, 0};
                setrlimit(RLIMIT_MEMLOCK, &none);
                prctl(PR_CAPBSET_DROP, CAP_IPC_LOCK, 0, 0, 0);
            }
            std::vector<char*> argv = testing::argvOf(words);
            execv(argv[0], argv.data());
            _exit(127);
        }
        if (!terminal) {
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
