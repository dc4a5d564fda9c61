#include "secret_arena.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "memory_lock.h"
#include "process.h"
#include "quenvale/password.h"
#include "quenvale/secret.h"

namespace quenvale {
namespace {

// Whether the page that holds `p` is locked, as /proc/self/smaps says.
bool isLocked(const void* p) {
    const auto at = reinterpret_cast<unsigned long long>(p);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        const std::size_t dash = line.find('-');
        if (dash != std::string::npos && line.find_first_not_of("0123456789abcdef") == dash) {
            inside = std::stoull(line.substr(0, dash), nullptr, 16) <= at &&
                     at < std::stoull(line.substr(dash + 1), nullptr, 16);
        } else if (inside && line.starts_with("VmFlags:")) {
            return (line + " ").find(" lo ") != std::string::npos;
        }
    }
    return false;
}

constexpr const char* emulatedMaps =
    "under qemu-user /proc/self/smaps is the emulator's, at addresses of its own";

bool allZero(const std::uint8_t* p, std::size_t size) {
    return std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; });
}

// Secrets take from an arena of their own for the test's length, and from
// the heap again after it.
class Arena : public ::testing::Test {
protected:
    Arena() { useSecretStorage(arena); }
    ~Arena() override { useSecretStorage(heapStorage()); }
    alignas(4096) SecretArena::Slots slots{};
    SecretArena arena{slots};
};

TEST_F(Arena, ASecretGrowsInItsSlotWithoutACopyAndLeavesItZero) {
    const std::uint8_t* slot = nullptr;
    {
        Secret typed;
        typed.push_back(0x81);
        slot = typed.data();
        ASSERT_TRUE(arena.holds({slot, 1}));
        for (std::size_t i = 1; i < SecretArena::slotSize; ++i) {
            typed.push_back(static_cast<std::uint8_t>(0x80 | i));
            ASSERT_EQ(typed.data(), slot) << "moved at byte " << i;
        }
        Secret other(std::array<std::uint8_t, 3>{0x9a, 0x9b, 0x9c});
        EXPECT_NE(other.data(), slot);
    }
    // The arena's own memory: reading it is defined.
    EXPECT_TRUE(allZero(slot, SecretArena::slotSize));
    const Secret next(std::array<std::uint8_t, 1>{1});
    EXPECT_EQ(next.data(), slot) << "a slot given back is not taken again";
}

// Past a slot's size, and once every slot is taken, a secret takes whole
// pages of its own, locked while it holds them and zero when it is gone.
TEST_F(Arena, ASecretBeyondTheSlotsHoldsLockedPagesOfItsOwn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns the locks into no-ops";
#endif
    if (testing::runsEmulated()) GTEST_SKIP() << emulatedMaps;
    std::vector<Secret> everySlot(SecretArena::slotCount);
    for (Secret& s : everySlot) s.push_back(1);
    for (const bool long_ : {true, false}) {
        SCOPED_TRACE(long_ ? "a secret longer than a slot" : "no slot free");
        Secret s;
        for (std::size_t i = 0; i < (long_ ? SecretArena::slotSize + 1 : 1); ++i) s.push_back(0x80);
        ASSERT_FALSE(arena.holds(s.bytes()));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.data()) % pageSize(), 64u) << "not a page of its own";
        if (!isLocked(s.data())) {
            if (getuid() != 0) GTEST_SKIP() << "the locked-memory limit refused the lock (as root it cannot)";
            ADD_FAILURE() << "its pages are not locked";
        }
        const std::uint8_t* held = s.data();
        s = Secret();
        EXPECT_FALSE(isLocked(held)) << "still locked once given back";
    }
}

// What the program does many times over once its secrets' memory is
// locked: a derivation, and a secret typed a byte at a time.
void deriveAndType() {
    constexpr std::array<std::uint8_t, 18> origin = {'m', 'y', ' ', 'm', 'a', 's', 't', 'e', 'r',
                                                     ' ', 'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};
    constexpr std::array<std::uint8_t, 10> scene = {'g', 'i', 't', 'h', 'u', 'b', '.', 'c', 'o', 'm'};
    const Secret password = Password(origin, scene, true, true, true, true);
    Secret typed;
    for (std::size_t i = 0; i < 100; ++i) typed.push_back(static_cast<std::uint8_t>('a' + i % 26));
    asm volatile("" : : "r"(password.data()), "r"(typed.data()) : "memory");
}

int reportTo = -1;

// A system call that the filter refused: its number goes to the test.
void refused(int, siginfo_t* info, void*) {
    const int call = info->si_syscall;
    if (::write(reportTo, &call, sizeof call) < 0) {
    }
    _exit(3);
}

// From here on only write (for the report) and exit_group go through; any
// other call raises SIGSYS.
bool allowOnlyWriteAndExit() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// The core makes no system call, and neither does the program's storage:
// after the first round (which may grow the heap), a thousand derivations
// and typed secrets pass a filter that lets no call through.
TEST(SecretMemory, NoSystemCallAfterTheFirstDerivation) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "the program's locked arena" : "the plain heap");
#if defined(__SANITIZE_ADDRESS__)
        if (!locked) continue;  // AddressSanitizer's heap maps fresh memory for what it quarantines
#endif
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(report[0]);
            reportTo = report[1];
            struct sigaction onRefusal = {};
            onRefusal.sa_sigaction = refused;
            onRefusal.sa_flags = SA_SIGINFO;
            sigaction(SIGSYS, &onRefusal, nullptr);
            if (locked) lockSecretMemory();
            deriveAndType();
            if (!allowOnlyWriteAndExit()) _exit(2);
            for (int i = 0; i < 1000; ++i) deriveAndType();
            // The call itself, not _exit(): AddressSanitizer asks for the
            // signal stack before any call that does not return.
            syscall(SYS_exit_group, 0);
            _exit(0);
        }
        ::close(report[1]);
        int call = -1;
        const bool calledOut = ::read(report[0], &call, sizeof call) == sizeof call;
        ::close(report[0]);
        int status = -1;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
            GTEST_SKIP() << "no seccomp filter here (qemu-user refuses them, for its own calls' sake)";
        }
        EXPECT_FALSE(calledOut) << "system call " << call << " after the first derivation";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Locks are not inherited: a forked child that holds secrets (the pending
// clear of a copy) locks them again with the same call as the program's
// start, its slots and pages of their own alike.
TEST(SecretMemory, AForkedChildLocksItsSecretsAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns the locks into no-ops";
#endif
    if (testing::runsEmulated()) GTEST_SKIP() << emulatedMaps;
    const int status = testing::statusOfChild([] {
        if (!lockSecretMemory()) return 2;
        Secret inSlot(std::array<std::uint8_t, 16>{1});
        Secret own;
        for (std::size_t i = 0; i <= SecretArena::slotSize; ++i) own.push_back(1);
        int stack = 0;
        if (!isLocked(inSlot.data()) || !isLocked(own.data()) || !isLocked(&stack)) return 3;
        return testing::statusOfChild([&] {
            if (isLocked(inSlot.data()) || isLocked(own.data())) return 4;  // inherited after all
            lockSecretMemory();
            int childStack = 0;
            return isLocked(inSlot.data()) && isLocked(own.data()) && isLocked(&childStack) ? 0 : 5;
        });
    });
    if (status == 2) GTEST_SKIP() << "the locked-memory limit refused the lock (as root it cannot)";
    EXPECT_EQ(status, 0) << (status == 3   ? "not locked in the program"
                             : status == 4 ? "locked in the child before it locked them"
                                           : "not locked in the child");
}

}  // namespace
}  // namespace quenvale
