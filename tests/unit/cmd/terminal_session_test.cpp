// The terminal session on a pseudo-terminal: the mode each read sets, the
// mode given back, and the signals it leaves as they were.

#include "terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "process.h"
#include "pty_session.h"
#include "terminal_handle.h"
#include "terminal_read.h"

namespace quenvale {
namespace {

class TerminalSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (getsid(0) == getpid()) {
            GTEST_SKIP() << "the test leads a session: a session would take the pty as its controlling terminal";
        }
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
    StringSink out_;
};

// Written out from what each read needs, not from the code.
termios raw(termios t) {
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    t.c_iflag &= static_cast<tcflag_t>(~IGNCR);  // Enter must arrive
    t.c_cc[VINTR] = _POSIX_VDISABLE;             // Ctrl-C as the byte 3; ISIG stays on
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

termios lineMode(termios t) {
    t.c_lflag |= ICANON | ECHO;
    t.c_lflag &= static_cast<tcflag_t>(~EXTPROC);
    t.c_iflag |= ICRNL;
    t.c_iflag &= static_cast<tcflag_t>(~IGNCR);
    return t;
}

termios noEcho(termios t) {
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    t.c_iflag &= static_cast<tcflag_t>(~IGNCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Each read changes only what it needs, from a normal terminal and from
// modes that do not end lines at Enter, and the exact mode comes back.
TEST_F(TerminalSessionTest, EachReadChangesOnlyWhatItNeedsAndTheModeComesBack) {
    termios noCanon = initial_;
    noCanon.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    noCanon.c_cc[VMIN] = 0;
    termios noCrnl = initial_;
    noCrnl.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    termios ignoresCr = initial_;
    ignoresCr.c_iflag |= IGNCR;
    termios external = initial_;
    external.c_lflag |= EXTPROC;
    termios quiet = initial_;  // a line mode without echo stays so
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);

    const struct {
        const char* name;
        termios start;
        TerminalMode mode;
        termios expected;
    } cases[] = {
        {"raw", initial_, TerminalMode::Raw, raw(initial_)},
        {"raw from igncr", ignoresCr, TerminalMode::Raw, raw(ignoresCr)},
        {"no echo", initial_, TerminalMode::NoEcho, noEcho(initial_)},
        {"line mode untouched", initial_, TerminalMode::Line, initial_},
        {"quiet line mode untouched", quiet, TerminalMode::Line, quiet},
        {"line from non-canonical", noCanon, TerminalMode::Line, lineMode(noCanon)},
        {"line from CR not mapped", noCrnl, TerminalMode::Line, lineMode(noCrnl)},
        {"line from igncr", ignoresCr, TerminalMode::Line, lineMode(ignoresCr)},
        {"line from extproc", external, TerminalMode::Line, lineMode(external)},
        {"no echo from non-canonical", noCanon, TerminalMode::NoEcho, noEcho(noCanon)},
        {"no echo from extproc", external, TerminalMode::NoEcho, noEcho(lineMode(external))},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &c.start), 0);
        {
            TerminalSession session(slave_);
            ASSERT_EQ(session.take(out_), Lending::Lent) << c.name;
            ASSERT_EQ(session.beginRead(c.mode, ""), Lending::Lent) << c.name;
            EXPECT_TRUE(testing::sameMode(mode(), c.expected)) << c.name;
            EXPECT_EQ(session.keys().endOfInput, c.start.c_cc[VEOF]) << c.name;
            session.endRead(false);
            session.end();
            EXPECT_TRUE(testing::sameMode(mode(), c.start)) << c.name;
            session.end();  // once given back, nothing more
        }
        EXPECT_TRUE(testing::sameMode(mode(), c.start)) << c.name;
    }
}

// From one read's mode to the next, each made from the saved mode alone:
// no-echo after raw is no-echo, never the echoing original nor a mix.
TEST_F(TerminalSessionTest, EachReadsModeIsMadeFromTheSavedOne) {
    TerminalSession session(slave_);
    ASSERT_EQ(session.take(out_), Lending::Lent);
    for (TerminalMode m : {TerminalMode::NoEcho, TerminalMode::Raw, TerminalMode::NoEcho, TerminalMode::Line}) {
        ASSERT_EQ(session.beginRead(m, ""), Lending::Lent);
        const termios expected = m == TerminalMode::Raw ? raw(initial_) : m == TerminalMode::NoEcho ? noEcho(initial_) : initial_;
        EXPECT_TRUE(testing::sameMode(mode(), expected)) << static_cast<int>(m);
        session.endRead(false);
    }
    session.end();
    EXPECT_TRUE(testing::sameMode(mode(), initial_));
}

TEST_F(TerminalSessionTest, NotATerminalRefusesEveryMode) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        TerminalSession session(fds[0]);
        ASSERT_EQ(session.take(out_), Lending::Lent);
        EXPECT_EQ(session.beginRead(TerminalMode::Raw, "pw:"), Lending::Refused);
    }
    EXPECT_EQ(out_.text(), "");
    close(fds[0]);
    close(fds[1]);
}

// The sessions below run in a child process, whose signals and terminal can
// change without touching the test's own.

// A terminal that no session holds (a pty that a tool opened, a run under
// `setsid`) becomes the controlling one, with job control; an ending signal
// puts its mode back as on any other, once the read looks.
TEST_F(TerminalSessionTest, ATerminalNoSessionHoldsIsTakenAndGivenBackAtAnEndingSignal) {
    const int status = testing::statusOfChild([this] {
        setsid();  // no controlling terminal at all
        TerminalSession session(slave_);
        if (session.take(out_) != Lending::Lent) return 1;
        if (tcgetpgrp(slave_) != getpgrp()) return 2;  // job control: the session's front
        if (session.beginRead(TerminalMode::Raw, "") != Lending::Lent || (mode().c_lflag & ICANON) != 0) return 3;
        raise(SIGTERM);
        std::uint8_t byte;
        readTerminal(slave_, byte);
        return 4;
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(testing::sameMode(mode(), initial_));
}

// nohup's SIGHUP and a SIGPIPE that the parent ignores stay ignored while
// the session holds the terminal, and after it; SIGCONT, which the session
// needs whatever was inherited, is ignored again after it.
TEST_F(TerminalSessionTest, SignalsInheritedAsIgnoredStayIgnored) {
    for (int sig : {SIGHUP, SIGPIPE, SIGCONT}) {
        const int status = testing::statusOfChild([this, sig] {
            ::signal(sig, SIG_IGN);
            {
                TerminalSession session(slave_);
                if (session.take(out_) != Lending::Lent || session.beginRead(TerminalMode::Raw, "") != Lending::Lent) {
                    return 1;
                }
                if (sig != SIGCONT) raise(sig);
                if (write(master_, "x", 1) != 1) return 5;
                std::uint8_t byte;
                if (readTerminal(slave_, byte) != Input::Byte || byte != 'x') return 2;
                if ((mode().c_lflag & ICANON) != 0) return 3;  // the read's mode still holds
            }
            struct sigaction now = {};
            sigaction(sig, nullptr, &now);
            return now.sa_handler == SIG_IGN ? 0 : 4;
        });
        EXPECT_EQ(status, 0) << strsignal(sig);
    }
}

}  // namespace
}  // namespace quenvale
