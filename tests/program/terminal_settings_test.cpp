// Terminals set as people leave them (`stty igncr`, `stty raw`,
// non-blocking): each read gets what it needs, and the mode comes back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "pty_session.h"
#include "terminal_dialogue.h"
#include "transcript.h"
#include "vectors.h"

namespace quenvale {
namespace {

using namespace quenvale::testing;

// `stty igncr`: the terminal drops CR, so Enter ends an answer only in the
// line mode that the word reads take for themselves.
TEST(Terminal, EnterEndsTheAnswersOnATerminalThatIgnoresCarriageReturns) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_iflag |= IGNCR; });
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    s.type("my master password\n");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    ASSERT_TRUE(s.waitForCanonical(true));
    s.type("github.com\r");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode()));
}

// `stty igncr`: the terminal drops CR, but the fallback takes its bytes as
// they are typed, so Enter must still end its answer there.
TEST(Terminal, EnterEndsTheFallbackAnswerOnATerminalThatIgnoresCarriageReturns) {
    PtySession s(PtySession::Start::Foreground, [](termios& t) { t.c_iflag |= IGNCR; });
    ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor("\r\n" + scenePrompt)) << s.screen();
    answerTheRest(s, "first word only");
}

// Modes that are not line modes: the word reads get one for their read, and
// the exact mode of before is put back at the end.
TEST(Terminal, AnswersAreReadWholeFromARawOrNonBlockingTerminal) {
    const std::pair<const char*, std::function<void(termios&)>> starts[] = {
        {"stty -icanon min 0", [](termios& t) {
             t.c_lflag &= static_cast<tcflag_t>(~ICANON);
             t.c_cc[VMIN] = 0;
         }},
        {"stty raw", [](termios& t) { cfmakeraw(&t); }},
    };
    for (const auto& [name, setup] : starts) {
        PtySession s(PtySession::Start::Foreground, setup);
        ASSERT_TRUE(s.waitFor(originPrompt)) << name << s.screen();
        s.type("my master password\r");
        ASSERT_TRUE(s.waitFor(scenePrompt)) << name << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true)) << name;
        s.type("github.com\r");
        ASSERT_TRUE(s.waitFor(selectionPrompt)) << name << s.screen();
        ASSERT_TRUE(s.waitForCanonical(true)) << name;
        s.type("\r");
        int status = -1;
        ASSERT_EQ(s.waitEvent(status), Event::Ended) << name << s.screen();
        EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << name << s.screen();
        EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode())) << name;
    }
}

// O_NONBLOCK left on the terminal's open file: each read waits all the
// same, and the flag is left as it was found.
TEST(Terminal, ANonBlockingTerminalIsWaitedFor) {
    PtySession s(PtySession::Start::Held);
    const int flags = fcntl(s.terminal(), F_GETFL);
    ASSERT_EQ(fcntl(s.terminal(), F_SETFL, flags | O_NONBLOCK), 0);
    s.start();
    ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
    EXPECT_FALSE(s.waitFor(scenePrompt, 300)) << s.screen();
    s.type("my master password\r");
    ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
    EXPECT_FALSE(s.waitFor(selectionPrompt, 300)) << s.screen();
    s.type("github.com\r");
    ASSERT_TRUE(s.waitFor(selectionPrompt)) << s.screen();
    s.type("\r");
    int status = -1;
    ASSERT_EQ(s.waitEvent(status), Event::Ended) << s.screen();
    EXPECT_TRUE(s.waitFor(frozenPassword("typical"))) << s.screen();
    EXPECT_NE(fcntl(s.terminal(), F_GETFL) & O_NONBLOCK, 0);
}

// The same for a pipe left non-blocking: the answers come late, and are
// waited for.
TEST(Terminal, ANonBlockingPipeIsWaitedFor) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK), 0);
    const pid_t child = startChild(programWords(), {in[0], out[1]});
    close(in[0]);
    close(out[1]);
    // Nothing is written until the masked prompt is out.
    std::string shown;
    while (shown.find(originPrompt) == std::string::npos) {
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << shown;
        shown.append(buf, static_cast<std::size_t>(n));
    }
    usleep(100000);  // the program waits, rather than taking an empty answer
    const std::string answers = "my master password\ngithub.com\n\n";
    // A program that ran through has closed the pipe: EPIPE, not SIGPIPE.
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const ssize_t written = write(in[1], answers.data(), answers.size());
    sigaction(SIGPIPE, &previous, nullptr);
    close(in[1]);
    EXPECT_EQ(written, static_cast<ssize_t>(answers.size()));
    readAll(out[0], shown);
    close(out[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(shown.find(heading + frozenPassword("typical") + "\n"), std::string::npos) << shown;
}

// `stty igncr`, `stty extproc`: the terminal does not turn CR into a line's
// end by itself, and Enter must still end every answer, the mode coming back
// exactly.
TEST(Terminal, EnterEndsEveryAnswerWhateverTheTerminalDoesWithCarriageReturns) {
    const std::pair<const char*, std::function<void(termios&)>> settings[] = {
        {"igncr", [](termios& t) { t.c_iflag |= IGNCR; }},
        {"extproc", [](termios& t) { t.c_lflag |= EXTPROC; }},
    };
    for (const auto& [name, setup] : settings) {
        for (const bool fallback : {false, true}) {
            PtySession s(PtySession::Start::Foreground, setup);
            if (fallback) {
                ASSERT_NO_FATAL_FAILURE(atTheFallback(s)) << name;
            } else {
                ASSERT_TRUE(atMaskedPrompt(s)) << name << s.screen();
            }
            s.type("my master password\r");
            ASSERT_TRUE(s.waitFor(scenePrompt)) << name << s.screen();
            s.type("github.com\r");
            ASSERT_TRUE(s.waitFor(selectionPrompt)) << name << s.screen();
            s.type("\r");
            int status = -1;
            ASSERT_EQ(s.waitEvent(status), Event::Ended) << name << s.screen();
            EXPECT_TRUE(s.waitFor(frozenPassword(fallback ? "first word only" : "typical"))) << name << s.screen();
            EXPECT_TRUE(sameMode(s.eventMode(), s.initialMode())) << name;
        }
    }
}

// An answer pasted longer than the terminal's line: the terminal cut it, so
// it is not what was typed. The run says so and asks again, at the scene
// code as at the fallback, which edits its line as the terminal would.
TEST(Terminal, AnAnswerLongerThanTheTerminalsLineIsAskedAgain) {
    std::string notice = tooLongNotice;
    notice.replace(notice.size() - 1, 1, "\r\n");  // as the terminal shows it
    for (const bool fallback : {false, true}) {
        PtySession s;
        if (fallback) {
            ASSERT_NO_FATAL_FAILURE(atTheFallback(s));
        } else {
            ASSERT_TRUE(atMaskedPrompt(s)) << s.screen();
            s.type("my master password\r");
            ASSERT_TRUE(s.waitFor(scenePrompt)) << s.screen();
            ASSERT_TRUE(s.waitForCanonical(true));
        }
        s.type(std::string(5000, 'x') + "\r");
        ASSERT_TRUE(s.waitFor(notice + (fallback ? originAgainPrompt : scenePrompt), 10000)) << fallback;
        if (fallback) {
            s.type("my master password\r");
            finishWith(s, "first word only");
        } else {
            answerTheRest(s, "typical");
        }
    }
}

}  // namespace
}  // namespace quenvale
