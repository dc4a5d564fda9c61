// Stops and continues while a read holds the terminal: the terminal is given
// back at each stop, taken again in front, and the prompt shown anew.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "process.h"
#include "pty_session.h"
#include "terminal_dialogue.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

// Every stop at one prompt, not only the first, gives the terminal back and
// ends the prompt's line, the redrawn one too; every fg shows it again with
// the bytes typed so far.
TEST(Terminal, StopAndForegroundShowTheMaskedPromptAgainAndKeepTheBytes) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master ");
    ASSERT_TRUE(s.waitFor(std::string(10, '*')));
    for (int stop = 1; stop <= 2; ++stop) {
        s.type("\x1a");  // Ctrl-Z: a stop, not a password byte
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << stop << s.screen();
        EXPECT_EQ(status, SIGTSTP) << stop;
        EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode())) << stop;
        EXPECT_EQ(s.shellRead(), "") << stop;
        // Nothing is written while stopped: the line end is there already.
        EXPECT_TRUE(s.waitFor("\r\n", 1000)) << stop << s.screen();
        s.foreground();
        // The prompt comes back at the start of the next line, with no
        // empty line before it.
        ASSERT_TRUE(s.waitFor("\r" + originPrompt + std::string(10, '*'))) << stop << s.screen();
        EXPECT_EQ(s.screen().find("\r\n\r\n"), std::string::npos) << stop << s.screen();
        ASSERT_TRUE(s.waitForCanonical(false)) << stop;
        // Back in its read: the next stop finds the redrawn line whole.
        ASSERT_TRUE(waitUntilAsleep(s.job())) << stop;
    }
    s.type("password\r");
    finishWith(s, "typical");
}

TEST(Terminal, InTheBackgroundTheShellsModeIsLeftAlone) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master ");
    ASSERT_TRUE(s.waitFor(std::string(10, '*')));
    s.signal(SIGTSTP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    // bg: the job reads from behind and is stopped by the terminal, while
    // the shell's line editor keeps its mode.
    s.background();
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGTTIN);
    EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode()));
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r" + originPrompt + std::string(10, '*'))) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(false));
    s.type("password\r");
    finishWith(s, "typical");
}

TEST(Terminal, KillingTheStoppedJobLeavesTheShellsTerminalAlone) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.type("ls");  // typed at the shell, not yet read by it
    s.kill(SIGTERM);
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode()));
    EXPECT_EQ(s.shellRead(), "ls");
}

// Half a scene code, still the terminal's or, after Ctrl-D, handed to the
// program already: a stop throws it away, and the answer is what is typed
// after fg alone.
TEST(Terminal, StopAtTheScenePromptDiscardsTheHalfLineAndAsksAgain) {
    for (const char* typed : {"gitlab", "gitlab\x04"}) {
        PtySession s;
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my master password\r");
        ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true));
        s.type(typed);
        // Echoed: the terminal has the bytes; none waiting: the program has
        // all of them that the terminal gives it.
        ASSERT_TRUE(s.waitFor("gitlab")) << s.screen();
        ASSERT_TRUE(s.waitForAllRead());
        s.signal(SIGTSTP);
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
        EXPECT_EQ(s.shellRead(), "");
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r\n\r" + scenePrompt)) << s.screen();
        answerTheRest(s, "typical");
    }
}

// A stop sent from outside at the fallback prompt: what was typed does not
// reach the shell; after fg the prompt is shown again and what is typed then
// is the answer.
class StopAtTheFallback : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopAtTheFallback, NothingReachesTheShellAndFgAsksAgain) {
    PtySession s;
    ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    s.signal(GetParam().sig);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, GetParam().sig);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    EXPECT_EQ(s.shellRead(), "");
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\n");
    finishWith(s, "first word only");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopAtTheFallback,
                         ::testing::Values(SignalCase{"TSTP", SIGTSTP}, SignalCase{"TTIN", SIGTTIN},
                                           SignalCase{"TTOU", SIGTTOU}),
                         signalName);

// A second stop while the prompt is being drawn again after the first: the
// terminal's output is held, so that the redraw waits in its first write
// and the Ctrl-Z lands inside it every time. However many stops, the read
// goes on in its own mode, and nothing typed is echoed.
class StopDuringTheRedraw : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StopDuringTheRedraw, LeavesTheReadInItsOwnMode) {
    const bool fallback = GetParam().fallback;
    const auto ownMode = fallback ? isFallbackMode : isMaskedMode;
    PtySession s;
    if (fallback) {
        ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    } else {
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
    }
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.holdOutput(true);
    s.foreground();
    // The mode is taken again; the redraw now waits for the output.
    ASSERT_TRUE(waitForMode(s, ownMode)) << s.screen();
    s.type("\x1a");
    // The handler gives the mode back first, then ends the prompt's line,
    // which waits for the output too.
    ASSERT_TRUE(waitForMode(s, [&](const termios& t) { return !ownMode(t); }));
    s.holdOutput(false);
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGTSTP);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    s.foreground();
    ASSERT_TRUE(waitForMode(s, ownMode)) << s.screen();
    ASSERT_TRUE(s.waitFor(fallback ? originAgainPrompt : originPrompt + "******")) << s.screen();
    s.type(fallback ? "my master password\r" : "ter password\r");
    finishWith(s, fallback ? "first word only" : "typical");
    EXPECT_EQ(s.screen().find(fallback ? "master password" : "ter password"), std::string::npos) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Reads, StopDuringTheRedraw, ::testing::ValuesIn(bothReads), readName);

// SIGSTOP cannot be caught: the mode stays as the read left it, and the
// shell gives the terminal back in its own. After fg the read takes its
// mode again and shows the prompt again, as after Ctrl-Z. At the fallback,
// the half-typed word has left the terminal already: the shell reads
// nothing of it.
class UncatchableStop : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UncatchableStop, TheReadTakesItsModeAgainAndTheShellReadsNothing) {
    const bool fallback = GetParam().fallback;
    PtySession s;
    if (fallback) {
        ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    } else {
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
    }
    s.signal(SIGSTOP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_EQ(status, SIGSTOP);
    EXPECT_EQ(s.shellRead(), "");
    s.foreground();
    ASSERT_TRUE(s.waitFor("\r" + (fallback ? originAgainPrompt : originPrompt + "******"))) << s.screen();
    ASSERT_TRUE(waitForMode(s, fallback ? isFallbackMode : isMaskedMode)) << s.screen();
    s.type(fallback ? "my master password\r" : "ter password\r");
    finishWith(s, fallback ? "first word only" : "typical");
    EXPECT_EQ(s.screen().find(fallback ? "master password" : "ter password"), std::string::npos) << s.screen();
}

INSTANTIATE_TEST_SUITE_P(Reads, UncatchableStop, ::testing::ValuesIn(bothReads), readName);

// What is typed while the program is stopped was not typed at its prompt:
// whether it is continued by `fg` at once or first behind the shell (`bg`,
// or a `kill -CONT`), the read takes its mode again without those bytes.
TEST(Terminal, WhatIsTypedWhileStoppedIsThrownAwayWhenContinued) {
    for (const bool continuedBehindFirst : {false, true}) {
        PtySession s;
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        ASSERT_TRUE(s.waitFor("******"));
        s.signal(SIGSTOP);
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
        s.type("xyz");  // after the shell has read what was waiting
        ASSERT_TRUE(s.waitForWaiting(3));
        if (continuedBehindFirst) {
            s.background();
            ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
            EXPECT_EQ(status, SIGTTIN);
        }
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r" + originPrompt + "******")) << continuedBehindFirst << s.screen();
        ASSERT_TRUE(waitForMode(s, isMaskedMode));
        s.type("ter password\r");
        finishWith(s, "typical");
    }
}

// `stty -ixon` while the program is stopped: that is the mode to give back
// at the end, and the masked read after fg is made from it.
TEST(Terminal, AModeChangedWhileStoppedIsTheOneGivenBack) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x1a");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    termios changed = s.initialMode();
    changed.c_iflag &= static_cast<tcflag_t>(~IXON);
    s.stty(changed);
    s.foreground();
    ASSERT_TRUE(s.waitFor(originPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isMaskedMode));
    EXPECT_EQ(s.mode().c_iflag & IXON, 0u);
    s.type("my master password\r");
    finishWith(s, "typical", &changed);
}

// SIGCONT inherited as blocked or ignored (`env --block-signal=CONT`,
// `--ignore-signal=CONT`) is caught all the same: after an uncatchable stop
// and fg the read takes its mode again, and nothing more is echoed.
TEST(Terminal, AContinueIsSeenWhateverSigcontWasInheritedAs) {
    for (const bool blocked : {true, false}) {
        PtySession::Options options;
        (blocked ? options.blocked : options.ignored) = {SIGCONT};
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(halfTypedAt(s, bothReads[0]));
        s.signal(SIGSTOP);
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
        s.foreground();
        ASSERT_TRUE(s.waitFor("\r" + originPrompt + "******")) << blocked << s.screen();
        ASSERT_TRUE(waitForMode(s, isMaskedMode)) << blocked;
        s.type("ter password\r");
        finishWith(s, "typical");
        EXPECT_EQ(s.screen().find("ter password"), std::string::npos) << blocked << s.screen();
    }
}

// A continue that followed no stop (a stray `kill -CONT`) changes nothing:
// the screen still shows the prompt and what was typed, and so the read
// keeps it.
TEST(Terminal, AContinueThatFollowsNoStopChangesNothing) {
    for (const ReadCase& read : bothReads) {
        PtySession s;
        if (read.fallback) {
            ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
            ASSERT_TRUE(typeAndWaitUntilRead(s, "m"));
        } else {
            ASSERT_NO_FATAL_FAILURE(halfTypedAt(s, read));
        }
        s.signal(SIGCONT);
        s.type(read.fallback ? "y master password\r" : "ter password\r");
        finishWith(s, read.fallback ? "first word only" : "typical");
        const std::string& prompt = read.fallback ? originAgainPrompt : originPrompt;
        EXPECT_EQ(s.screen().find(prompt, s.screen().find(prompt) + 1), std::string::npos)
            << read.name << ": shown again" << s.screen();
    }
}

}  // namespace
}  // namespace quenvale
