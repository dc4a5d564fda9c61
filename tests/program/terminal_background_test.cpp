// Started or continued behind the shell: the terminal is left alone until the
// program is in front, and its mode is saved only there.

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

// Continued in the background time after time (as some shells do): the
// program waits for the foreground however long it takes, and only there
// saves the mode, so the shell's line editing mode is not the one it gives
// back.
TEST(Terminal, ContinuedBehindManyTimesItStillWaitsForTheForeground) {
    PtySession s(PtySession::Start::Background);
    int status = -1;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << i << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode())) << i;
        s.background();
    }
    ASSERT_EQ(s.waitEvent(status), Event::Stopped) << s.screen();
    s.foreground();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    EXPECT_TRUE(sameMode(s.mode(), s.initialMode()));
    answerTheRest(s, "typical");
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

// SIGTTOU inherited as ignored or blocked lets the kernel change the mode
// from behind: started in the background, the program must still wait for
// the foreground, the shell's terminal and what was typed at it untouched.
TEST(Terminal, StartedBehindWithSigttouInertItStillWaitsForTheForeground) {
    for (const bool blocked : {true, false}) {
        PtySession::Options options;
        options.start = PtySession::Start::Background;
        options.held = true;
        (blocked ? options.blocked : options.ignored) = {SIGTTOU};
        PtySession s(options);
        s.type("ls");  // at the shell's prompt, not yet read by it
        ASSERT_TRUE(s.waitForWaiting(2));
        s.start();
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Stopped) << blocked << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.editingMode())) << blocked;
        EXPECT_EQ(s.shellRead(), "ls") << blocked;
        EXPECT_EQ(s.screen().find(originPrompt), std::string::npos) << blocked << s.screen();
        s.foreground();
        ASSERT_TRUE(atMaskedPrompt(s)) << blocked << s.screen();
        s.type("my master password\r");
        finishWith(s, "typical");
    }
}

}  // namespace
}  // namespace quenvale
