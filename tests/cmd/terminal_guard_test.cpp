#include "terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "pty_session.h"

namespace quenvale {
namespace {

class TerminalGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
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

TEST_F(TerminalGuardTest, ChangesOnlyItsFlagsAndRestores) {
    {
        TerminalGuard raw(slave_, TerminalMode::Raw);
        ASSERT_TRUE(raw.active());
        termios expected = initial_;
        expected.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG));
        expected.c_cc[VMIN] = 1;
        expected.c_cc[VTIME] = 0;
        EXPECT_TRUE(testing::sameMode(mode(), expected));
        EXPECT_EQ(raw.endOfInputByte(), initial_.c_cc[VEOF]);
        restoreTerminal();
        restoreTerminal();  // idempotent
        EXPECT_TRUE(testing::sameMode(mode(), initial_));
    }
    EXPECT_TRUE(testing::sameMode(mode(), initial_));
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

}  // namespace
}  // namespace quenvale
