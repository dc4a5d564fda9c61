/*
 * Implements the dialogue steps that the terminal tests share, on top of PtySession. It provides
 * termios tests for the two reads that hide input, a read counter taken from /proc, and helpers
 * that drive the program from one prompt to its end. The helpers that use ASSERT return void, so a
 * failed step returns early. Callers that go on afterwards wrap them in ASSERT_NO_FATAL_FAILURE,
 * as halfTypedAtTheFallback and halfTypedAt do.
 */
#include "terminal_dialogue.h"

#include <fstream>

#include "transcript.h"
#include "vectors.h"

namespace quenvale::testing {

bool isMaskedMode(const termios& t) {
    // ISIG is not checked: with VINTR disabled, Ctrl-C arrives as byte 3 and raises no SIGINT.
    return (t.c_lflag & (ICANON | ECHO)) == 0 && t.c_cc[VINTR] == _POSIX_VDISABLE;
}

bool isFallbackMode(const termios& t) { return (t.c_lflag & ECHO) == 0 && (t.c_iflag & ICRNL) != 0; }

long bytesRead(pid_t job) {
    std::ifstream io("/proc/" + std::to_string(job) + "/io");
    std::string key;
    long value = -1;
    // Reads "key value" pairs until rchar: is found. Its count covers reads of any file, not only
    // the terminal.
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

bool typeAndWaitUntilRead(PtySession& s, const std::string& keys, int timeoutMs) {
    const long before = bytesRead(s.job());
    s.type(keys);
    if (before < 0) {
        usleep(100000);
        return true;
    }
    // The count must grow by the keys' length: 7 keys typed at a count of 100 wait for 107, polled
    // every 2 ms.
    for (int waited = 0; bytesRead(s.job()) < before + static_cast<long>(keys.size()); waited += 2) {
        if (waited >= timeoutMs) return false;
        usleep(2000);
    }
    return true;
}

bool atMaskedPrompt(PtySession& s) { return s.waitFor(originPrompt) && s.waitForCanonical(false); }

void answerTheRest(PtySession& s, const std::string& expectedNote, const termios* endMode) {
    s.type("github.com\n");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\n");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 0);
    // The terminal turns each line feed into CR LF.
    EXPECT_TRUE(s.waitFor("生成的分发密码为:\r\n" + frozenPassword(expectedNote) + "\r\n")) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), endMode != nullptr ? *endMode : s.initialMode()));
}

void finishWith(PtySession& s, const std::string& expectedNote, const termios* endMode) {
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    answerTheRest(s, expectedNote, endMode);
}

void atTheFallback(PtySession& s) {
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    // Ctrl-C typed at the masked read must bring the prompt that asks again, in the fallback's
    // mode.
    s.type("\x03");
    ASSERT_TRUE(s.waitFor(originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
}

void halfTypedAtTheFallback(PtySession& s) {
    ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    EXPECT_TRUE(typeAndWaitUntilRead(s, "hunter2"));
}

void expectEndedBy(PtySession& s, int sig) {
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_EQ(status, 128 + sig);
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
    EXPECT_TRUE(s.waitFor("\r\n")) << s.screen();
}

void halfTypedAt(PtySession& s, const ReadCase& c) {
    if (c.fallback) {
        ASSERT_NO_FATAL_FAILURE(halfTypedAtTheFallback(s));
    } else {
        ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
        s.type("my mas");
        // Six keys must show six asterisks, one for each masked key.
        ASSERT_TRUE(s.waitFor("******"));
    }
}

}  // namespace quenvale::testing
