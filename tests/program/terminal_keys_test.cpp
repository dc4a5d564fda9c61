// The keys at a real (pseudo-)terminal: masking and erasing at the masked
// prompt, the keys that end it, and the fallback's own line editing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "process.h"
#include "pty_session.h"
#include "terminal_dialogue.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

TEST(Terminal, MasksEachByteAndErases) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("\x7fmy master passwordx\x7f\r");
    ASSERT_TRUE(s.waitFor(std::string(19, '*') + "\b \b\r\n")) << s.screen();
    EXPECT_EQ(s.screen().find("master password"), std::string::npos) << s.screen();
    finishWith(s, "typical");
}

TEST(Terminal, InterruptKeyFallsBackToAnUnechoedWord) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("abc\x03");
    ASSERT_TRUE(s.waitFor("***\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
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
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
}

TEST(Terminal, EndOfInputKeyFallsBack) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab\x04");
    ASSERT_TRUE(s.waitFor("**\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("\x04");  // end of input again: the master password stays empty
    finishWith(s, "empty master password");
}

TEST(Terminal, ControlVAndControlOAreMaskedBytes) {
    PtySession s;
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    // Neither quotes nor discards anything in raw input: six bytes, six stars.
    s.type("ab\x16\x0f" "cd\r");
    ASSERT_TRUE(s.waitFor(std::string(6, '*') + "\r\n" + scenePrompt)) << s.screen();
}

// After `stty intr ^X`, Ctrl-X is the interrupt key: it fails the masked
// read as Ctrl-C does, and is no byte of the password.
TEST(Terminal, ARemappedInterruptKeyFailsTheMaskedRead) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_cc[VINTR] = 0x18; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("ab\x18");
    ASSERT_TRUE(s.waitFor("**\r\n" + originAgainPrompt)) << s.screen();
    ASSERT_TRUE(waitForMode(s, isFallbackMode));
    s.type("my master password\r");
    finishWith(s, "first word only");
}

// A full line pasted, or more, and then Ctrl-C or Ctrl-D: the fallback comes
// at once, not after the next Enter.
TEST(Terminal, InterruptOrEndOfInputAfterALongPasteBringsTheFallbackAtOnce) {
    for (const char* key : {"\x03", "\x04"}) {
        for (std::size_t length : {512, 600}) {
            PtySession s;
            ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
            s.type(std::string(length, 'z'));
            ASSERT_TRUE(s.waitFor(std::string(std::min<std::size_t>(length, 513), '*'))) << length;
            s.type(key);
            ASSERT_TRUE(s.waitFor("\r\n" + originAgainPrompt, 2000))
                << int{key[0]} << " after " << length << s.screen();
            ASSERT_TRUE(waitForMode(s, isFallbackMode));
            s.type("my master password\r");
            finishWith(s, "first word only");
        }
    }
}

// `stty eof undef`: no key ends the input, and NUL (the disabled value) is
// the ignored byte it always is at the masked prompt.
TEST(Terminal, WithNoEndOfInputKeyNulIsIgnoredAtTheMaskedPrompt) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_cc[VEOF] = _POSIX_VDISABLE; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type(std::string("my master\0 password\r", 20));
    ASSERT_TRUE(s.waitFor(std::string(18, '*') + "\r\n" + scenePrompt)) << s.screen();
    answerTheRest(s, "typical");
}

// The fallback edits its line itself, with the terminal's own keys, as the
// terminal would: every case below leaves "my" as the first word.
TEST(Terminal, TheFallbackEditsItsLineWithTheTerminalsKeys) {
    const struct {
        const char* name;
        std::function<void(termios&)> setup;
        const char* keys;
        std::vector<int> ignored;  // signals inherited as ignored
    } cases[] = {
        {"kill, then Backspace twice", nullptr, "zz\x15" "ab\x08\x08my master password\r", {}},
        {"erase takes a whole UTF-8 character", [](termios& t) { t.c_iflag |= IUTF8; },
         "my\xc3\xa9\x7f master\r", {}},
        {"erase and kill remapped",
         [](termios& t) {
             t.c_cc[VERASE] = 0x18;
             t.c_cc[VKILL] = 0x0b;
         },
         "abc\x0bmz\x18y master\r", {}},
        {"word erase, twice", nullptr, "x y\x17\x17my master password\r", {}},
        {"literal next quotes a letter", nullptr, "m\x16y master\r", {}},
        {"literal next quotes the kill key, which erase then takes", nullptr, "my\x16\x15\x7f master\r", {}},
        // The terminal throws its line away at Ctrl-C even when nothing
        // else comes of it.
        {"interrupt, SIGINT inherited as ignored", nullptr, "wrong\x03my master\r", {SIGINT}},
    };
    for (const auto& c : cases) {
        PtySession::Options options;
        options.setup = c.setup;
        options.ignored = c.ignored;
        PtySession s(options);
        ASSERT_NO_FATAL_FAILURE(atTheFallback(s)) << c.name;
        s.type(c.keys);
        ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << c.name << s.screen();
        answerTheRest(s, "first word only");
    }
}

}  // namespace
}  // namespace quenvale
