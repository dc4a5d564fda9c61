#include "terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "process.h"
#include "pty_session.h"
#include "terminal_handle.h"

namespace quenvale {
namespace {

class TerminalGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0)
            << "no pseudo-terminal for the terminal tests: is /dev/pts mounted?";
        tcgetattr(slave_, &initial_);
    }
    void TearDown() override {
        close(master_);
        close(slave_);
    }
    termios mode() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    int master_ = -1, slave_ = -1;
    termios initial_{};
};

// Each mode changes only what its read needs, from a normal terminal and
// from modes that are not line modes, and the exact mode comes back.
TEST_F(TerminalGuardTest, ChangesOnlyWhatTheReadNeedsAndRestores) {
    // Both reads that hide what is typed take each byte as it comes.
    auto raw = [](termios t) {
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
        t.c_cc[VINTR] = _POSIX_VDISABLE;  // Ctrl-C as the byte 3; ISIG stays on
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        return t;
    };
    auto noEcho = [](termios t) {
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
        t.c_iflag &= static_cast<tcflag_t>(~IGNCR);  // Enter must arrive
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        return t;
    };
    auto lineMode = [](termios t) {
        t.c_lflag |= ICANON | ECHO;
        t.c_iflag |= ICRNL;
        t.c_iflag &= static_cast<tcflag_t>(~IGNCR);
        return t;
    };
    termios noCanon = initial_;
    noCanon.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    noCanon.c_cc[VMIN] = 0;
    termios noCrnl = initial_;
    noCrnl.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    termios quiet = initial_;  // a line mode without echo stays so
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);

    const struct {
        const char* name;
        termios start;
        TerminalMode mode;
        termios expected;
    } cases[] = {
        {"raw", initial_, TerminalMode::Raw, raw(initial_)},
        {"no echo", initial_, TerminalMode::NoEcho, noEcho(initial_)},
        {"line mode untouched", initial_, TerminalMode::Line, initial_},
        {"quiet line mode untouched", quiet, TerminalMode::Line, quiet},
        {"line from non-canonical", noCanon, TerminalMode::Line, lineMode(noCanon)},
        {"line from CR not mapped", noCrnl, TerminalMode::Line, lineMode(noCrnl)},
        {"no echo from non-canonical", noCanon, TerminalMode::NoEcho, noEcho(noCanon)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &c.start), 0);
        {
            TerminalGuard guard(slave_, c.mode);
            ASSERT_TRUE(guard.active()) << c.name;
            EXPECT_TRUE(testing::sameMode(mode(), c.expected)) << c.name;
            EXPECT_EQ(guard.endOfInputByte(), c.start.c_cc[VEOF]) << c.name;
            restoreTerminal();
            restoreTerminal();  // idempotent
            EXPECT_TRUE(testing::sameMode(mode(), c.start)) << c.name;
        }
        EXPECT_TRUE(testing::sameMode(mode(), c.start)) << c.name;
    }
}

TEST_F(TerminalGuardTest, NestedGuardHandsBackTheOuterModeNotTheOriginal) {
    {
        TerminalGuard hidden(slave_, TerminalMode::NoEcho);
        ASSERT_TRUE(hidden.active());
        const termios noEcho = mode();
        EXPECT_EQ(noEcho.c_lflag & ECHO, 0u);
        {
            TerminalGuard raw(slave_, TerminalMode::Raw);
            ASSERT_TRUE(raw.active());
            EXPECT_EQ(mode().c_lflag & ICANON, 0u);
        }
        // Back to no echo, never through the echoing original.
        EXPECT_TRUE(testing::sameMode(mode(), noEcho));
    }
    EXPECT_TRUE(testing::sameMode(mode(), initial_));
}

TEST_F(TerminalGuardTest, NotATerminalIsInactive) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        TerminalGuard guard(fds[0], TerminalMode::Raw);
        EXPECT_FALSE(guard.active());
    }
    close(fds[0]);
    close(fds[1]);
}

// The guards below run in a child process, whose signals and terminal can
// change without touching the test's own.

// A terminal that is not the controlling one (a pty that a tool opened, a run
// under `setsid`) has no job control: the process is never behind on it, and
// an ending signal puts its mode back as on any other.
TEST_F(TerminalGuardTest, AnEndingSignalRestoresATerminalThatIsNotTheControllingOne) {
    const int status = testing::statusOfChild([this] {
        setsid();  // no controlling terminal at all
        if (tcgetpgrp(slave_) >= 0) return 1;
        TerminalGuard guard(slave_, TerminalMode::Raw);
        if (!guard.active() || (mode().c_lflag & ICANON) != 0) return 2;
        raise(SIGTERM);
        return 3;
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(testing::sameMode(mode(), initial_));
}

// nohup's SIGHUP, and a SIGPIPE that the parent ignores, stay ignored while a
// guard holds the terminal, and after it.
TEST_F(TerminalGuardTest, SignalsInheritedAsIgnoredStayIgnored) {
    for (int sig : {SIGHUP, SIGPIPE}) {
        const int status = testing::statusOfChild([this, sig] {
            ::signal(sig, SIG_IGN);
            {
                TerminalGuard guard(slave_, TerminalMode::Raw);
                if (!guard.active()) return 1;
                raise(sig);
                if ((mode().c_lflag & ICANON) != 0) return 2;  // the guard's mode still holds
            }
            struct sigaction now = {};
            sigaction(sig, nullptr, &now);
            return now.sa_handler == SIG_IGN ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << strsignal(sig);
    }
}

}  // namespace
}  // namespace quenvale
