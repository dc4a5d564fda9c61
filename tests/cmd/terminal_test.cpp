// The dialogue at a real (pseudo-)terminal: masking, erasing, the keys and
// signals that end a read, and the terminal's mode on every way out.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "pty_session.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;
using Event = PtySession::Event;

// Answers the scene code and the classes, once the scene code prompt is on
// the screen, and checks the result and the terminal's mode once the
// program has ended.
void answerTheRest(PtySession& s, const std::string& expectedNote) {
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    // The terminal turns each line feed into CR LF.
    EXPECT_TRUE(s.waitFor("生成的分发密码为:\r\n" + frozenPassword(expectedNote) + "\r\n")) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
}

// The masked prompt is on the screen and the terminal is in raw mode.
bool atMaskedPrompt(PtySession& s) { return s.waitFor(originPrompt) && s.waitForCanonical(false); }

void finishWith(PtySession& s, const std::string& expectedNote) {
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    answerTheRest(s, expectedNote);
}

TEST(Terminal, MasksEachByteAndErases) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x7fmy master passwordx\x7f\r");
    ASSERT_TRUE(s.waitFor(std::string(19, '*') + "\b \b\r\n")) << s.screen();
    EXPECT_EQ(s.screen().find("master password"), std::string::npos) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, InputTypedAheadOfThePromptIsKept) {
    PtySession s;
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(originPrompt)) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, InterruptKeyFallsBackToAnUnechoedWord) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    EXPECT_EQ(s.mode().c_lflag & ECHO, 0u);
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << s.screen();
    EXPECT_EQ(s.screen().find("master password"), std::string::npos) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended);
    EXPECT_TRUE(s.waitFor(frozenPassword("first word only"))) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
}

TEST(Terminal, EndOfInputKeyFallsBack) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab\x04");
    ASSERT_TRUE(s.waitFor("**\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("\x04");  // end of input again: the master password stays empty
    finishWith(s, "empty master password");
}

TEST(Terminal, TermDuringTheMaskedReadRestoresTheMode) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("half");
    ASSERT_TRUE(s.waitFor("****"));
    s.signal(SIGTERM);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
}

TEST(Terminal, HupDuringTheFallbackReadRestoresEcho) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x03");
    ASSERT_TRUE(s.waitFor(originAgainPrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("half typed");
    s.signal(SIGHUP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended);
    EXPECT_EQ(status, 128 + SIGHUP);
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
}

TEST(Terminal, StopRestoresTheModeAndContinueResumesTheRead) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master ");
    ASSERT_TRUE(s.waitFor(std::string(10, '*')));
    s.signal(SIGTSTP);
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    s.signal(SIGCONT);
    ASSERT_TRUE(s.waitForCanonical(false));
    s.type("password\n");
    ASSERT_TRUE(s.waitFor(std::string(8, '*') + "\r\n")) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, StartedInTheBackgroundItWaitsForTheForeground) {
    PtySession s(PtySession::Start::Background);
    int status = -1;
    // Stopped by SIGTTOU as a background job that needs the terminal.
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.foreground();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    // The mode put back is the one it was given in the foreground, not the
    // shell's line-editing mode of before.
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    answerTheRest(s, "typical");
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

}  // namespace
}  // namespace quenvale
