// Signals that end the run while a read holds the terminal: the mode is put
// back, the prompt's line ended, and nothing typed is left for the shell.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "process.h"
#include "pty_session.h"
#include "terminal_dialogue.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

const SignalCase endingSignals[] = {
    {"HUP", SIGHUP},     {"INT", SIGINT},       {"QUIT", SIGQUIT},   {"ILL", SIGILL},
    {"TRAP", SIGTRAP},   {"ABRT", SIGABRT},     {"BUS", SIGBUS},     {"FPE", SIGFPE},
    {"USR1", SIGUSR1},   {"SEGV", SIGSEGV},     {"USR2", SIGUSR2},   {"ALRM", SIGALRM},
    {"TERM", SIGTERM},   {"STKFLT", SIGSTKFLT}, {"XCPU", SIGXCPU},   {"XFSZ", SIGXFSZ},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},   {"IO", SIGIO},       {"PWR", SIGPWR},
    {"SYS", SIGSYS},     {"RTMIN", SIGRTMIN},   {"RTMAX", SIGRTMAX},
};

// qemu-user 7.2 has no host signal left for the guest's last real-time
// signals, so it never delivers SIGRTMAX to the program it runs.
bool emulatorDropsSignal(int sig) { return runsEmulated() && sig >= SIGRTMAX - 1; }

// A signal from outside while the fallback read holds half a typed master
// password: the run ends, the terminal is as it was, and nothing of what was
// typed is left for the shell to read as its next command.
class SignalAtTheFallback : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheFallback, EndsTheRunAndLeavesNothingTyped) {
    if (emulatorDropsSignal(GetParam().sig)) GTEST_SKIP() << "qemu-user cannot deliver this signal";
    PtySession s;
    ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    s.signal(GetParam().sig);
    ASSERT_NO_FATAL_FAILURE(expectEndedBy(s, GetParam().sig));
    EXPECT_EQ(s.shellRead(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheFallback, ::testing::ValuesIn(endingSignals), signalName);

// The same at the masked prompt, where the terminal is in raw mode.
class SignalAtTheMaskedPrompt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalAtTheMaskedPrompt, RestoresTheModeAndEndsTheLine) {
    if (emulatorDropsSignal(GetParam().sig)) GTEST_SKIP() << "qemu-user cannot deliver this signal";
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("half");
    ASSERT_TRUE(s.waitFor("****"));
    s.signal(GetParam().sig);
    expectEndedBy(s, GetParam().sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheMaskedPrompt, ::testing::ValuesIn(endingSignals), signalName);

TEST(Terminal, ControlBackslashQuitsWithTheModeRestored) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab");
    ASSERT_TRUE(s.waitFor("**"));
    s.type("\x1c");
    expectEndedBy(s, SIGQUIT);
}

TEST(Terminal, HangUpDuringTheMaskedReadEndsTheProgram) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    const auto start = std::chrono::steady_clock::now();
    s.hangUp();
    int status = -1;
    ASSERT_EQ(s.waitEvent(status, 2000), Event::Ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// With SIGHUP ignored (`nohup`) a hang-up ends the read all the same, but
// not with an answer: nothing is derived from what was typed, and the run
// fails.
TEST(Terminal, AHangUpIsNoAnswerWhenSighupIsIgnored) {
    for (const ReadCase& read : bothReads) {
        PtySession::Options options;
        options.ignored = {SIGHUP};
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(halfTypedAt(s, read));
        s.hangUp();
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Ended) << read.name;
        EXPECT_EQ(status, 1) << read.name;
    }
}

// Output held with Ctrl-S: a signal from outside still ends the run at once,
// the prompt's line feed dropped rather than waited for.
TEST(Terminal, OutputHeldWithControlSDoesNotHoldOffASignal) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        for (const ReadCase& read : bothReads) {
            PtySession s;
            ASSERT_NO_FATAL_FAILURE(halfTypedAt(s, read));
            s.holdOutput(true);
            s.signal(sig);
            int status = -1;
            const Event event = s.waitEvent(status);
            s.holdOutput(false);
            ASSERT_EQ(event, Event::Ended) << strsignal(sig) << " at " << read.name;
            EXPECT_EQ(status, 128 + sig);
            EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
            EXPECT_EQ(s.shellRead(), "");
        }
    }
}

}  // namespace
}  // namespace quenvale
