// Input that is no answer: typed before a prompt was shown, or left over
// from a paste when the dialogue ends.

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

// Typed during a `sleep 1` before the program: the terminal showed it in
// clear, so it must not become the master password.
TEST(Terminal, InputTypedBeforeTheMaskedPromptIsThrownAway) {
    PtySession s(PtySession::Start::Held);
    s.type("hunter2\r");
    ASSERT_TRUE(s.waitFor("hunter2"));  // the terminal's own echo
    s.start();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\r");
    finishWith(s, "typical");
}

// A paste that runs past Ctrl-C at the masked prompt: its rest was typed
// before the fallback's prompt appeared, and is no answer to it.
TEST(Terminal, WhatWasTypedBeforeTheFallbackPromptIsThrownAway) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03typed-ahead\r");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\r");
    finishWith(s, "first word only");
}

// A paste at the masked prompt: its lines answer the prompts, and what is
// left when the dialogue ends does not reach the shell.
TEST(Terminal, WhatIsLeftOfAPasteDoesNotReachTheShell) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\rgithub.com\r\recho LEAKED\rmore\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_EQ(s.shellRead(), "");
}

}  // namespace
}  // namespace quenvale
